#include "data/core/field_format.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/field_kinds.h"
#include "engine/text_util.h"

namespace core {

using engine::FieldKind;
using engine::Value;

char LocaleDecimalSeparator() {
  static const char separator = [] {
    char result = '.';
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc != static_cast<locale_t>(0)) {
      const char* radix = nl_langinfo_l(RADIXCHAR, loc);
      if (radix != nullptr && std::strlen(radix) == 1) {
        result = radix[0];
      }
      freelocale(loc);
    }
    return result;
  }();
  return separator;
}

int Utf8Length(const std::string& text) {
  int n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) {
      ++n;
    }
  }
  return n;
}

namespace {

std::string WithSeparator(std::string text, char separator) {
  if (separator != '.') {
    for (char& c : text) {
      if (c == '.') {
        c = separator;
      }
    }
  }
  return text;
}

std::optional<double> AsDouble(const Value& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    return static_cast<double>(*i);
  }
  if (const auto* d = std::get_if<double>(&value)) {
    return *d;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    double d = 0;
    auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), d);
    if (ec == std::errc() && p == s->data() + s->size()) {
      return d;
    }
  }
  return std::nullopt;
}

// Formatting with to_chars stays independent of the C library's locale, which the toolkit sets.
std::string Fixed(double d, int decimals) {
  std::string buf(320 + static_cast<size_t>(std::max(decimals, 0)), '\0');  // DBL_MAX has 309 digits
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string();
}

// The shortest plain digits (never an exponent) that read back as the same double.
std::string FixedRoundTrip(double d) {
  std::string buf(1100, '\0');  // the smallest subnormal has 1074 digits after the point
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf.data(), end) : std::string();
}

// A DECIMAL value in plain digits, which is the only form the field reads: a whole number as
// it is stored; a fraction with the declared scale, or, without one, as stored.
std::string DecimalText(const FieldFormat& f, const Value& value, double d) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    std::string text = std::to_string(*i);
    if (f.precision > 0 && f.scale > 0) {
      text += "." + std::string(static_cast<size_t>(f.scale), '0');
    }
    return WithSeparator(text, f.decimalSeparator);
  }
  std::string text = f.precision > 0 ? Fixed(d, f.scale) : FixedRoundTrip(d);
  if (text.size() > 1 && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) {
    text.erase(0, 1);  // a zero, or a value the scale rounds to zero, has no sign
  }
  return WithSeparator(text, f.decimalSeparator);
}

// 15 significant digits: how a float is shown.
std::string Shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The shortest text that reads back as the same double: how a float is edited, so that an
// untouched edit writes back the value it started from.
std::string RoundTrip(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Any stored value as plain text (for kinds stored as text, or values of an unexpected type).
std::string RawText(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) {
    return *s;
  }
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    return std::to_string(*i);
  }
  if (const auto* d = std::get_if<double>(&value)) {
    return Shortest(*d);
  }
  return {};
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) {
    return false;
  }
  for (size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  return true;
}

// The first `n` characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& text, int n) {
  int seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) {
      return text.substr(0, i);
    }
  }
  return text;
}

// A string value as a cell shows it: up to its first line break and at most kMaxDisplayLength
// characters, with the cut mark when it was cut; binary data as the kind's mark.
std::string StringDisplayText(const Value& value) {
  if (std::holds_alternative<engine::Bytes>(value)) {
    return "(BLOB)";
  }
  std::string text = RawText(value);
  bool cut = false;
  if (size_t br = text.find_first_of("\r\n"); br != std::string::npos) {
    text.resize(br);
    cut = true;
  }
  if (Utf8Length(text) > kMaxDisplayLength) {
    text = Utf8Prefix(text, kMaxDisplayLength);
    cut = true;
  }
  return cut ? text + kCutMark : text;
}

int ToInt(const std::string& s, size_t from, size_t len) { return std::stoi(s.substr(from, len)); }

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ValidDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !AllDigits(s, 0, 4) || !AllDigits(s, 5, 7) ||
      !AllDigits(s, 8, 10)) {
    return false;
  }
  int y = ToInt(s, 0, 4), m = ToInt(s, 5, 2), d = ToInt(s, 8, 2);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) {
    return false;
  }
  int limit = days[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
  return d <= limit;
}

// HH:MM or HH:MM:SS; returns the normalised HH:MM:SS.
std::optional<std::string> ValidTime(const std::string& s) {
  if (s.size() != 5 && s.size() != 8) {
    return std::nullopt;
  }
  if (s[2] != ':' || !AllDigits(s, 0, 2) || !AllDigits(s, 3, 5)) {
    return std::nullopt;
  }
  int h = ToInt(s, 0, 2), m = ToInt(s, 3, 2), sec = 0;
  if (s.size() == 8) {
    if (s[5] != ':' || !AllDigits(s, 6, 8)) {
      return std::nullopt;
    }
    sec = ToInt(s, 6, 2);
  }
  if (h > 23 || m > 59 || sec > 59) {
    return std::nullopt;
  }
  return s.size() == 8 ? s : s + ":00";
}

// [sign]digits[sep digits][e[sign]digits] with the locale's separator; exponent optional.
// [sign]inf, as an infinite value is shown, is taken back too.
std::optional<double> ParseDecimal(const std::string& s, char sep, bool allowExponent) {
  std::string t;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    t += s[i++];
  }
  if (const std::string rest = engine::toLowerAscii(s.substr(i)); rest == "inf") {
    return t == "-" ? -HUGE_VAL : HUGE_VAL;
  }
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    t += s[i++];
    ++digits;
  }
  if (i < s.size() && s[i] == sep) {
    t += '.';
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      t += s[i++];
      ++digits;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (allowExponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    t += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      t += s[i++];
    }
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      t += s[i++];
      ++expDigits;
    }
    if (expDigits == 0) {
      return std::nullopt;
    }
  }
  if (i != s.size()) {
    return std::nullopt;
  }
  double d = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || p != t.data() + t.size()) {
    return std::nullopt;  // out of range included: a finite text never stands for an infinity
  }
  return d;
}

// "12.00" as "12"; any other text as it is.
std::string WithoutZeroFraction(const std::string& s, char sep) {
  const size_t at = s.find(sep);
  if (at == std::string::npos || s.find_first_not_of('0', at + 1) != std::string::npos) {
    return s;
  }
  return s.substr(0, at);
}

std::optional<std::int64_t> ParseInteger(const std::string& s, std::int64_t lo, std::int64_t hi) {
  std::string t = s;
  if (!t.empty() && t[0] == '+') {
    t.erase(0, 1);
  }
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v < lo || v > hi) {
    return std::nullopt;
  }
  return v;
}

// The per-kind ways of showing a value, for the rows of the table below.

// A value of a number kind; a stored value that is no number is shown as it is.
template <std::string (*Shown)(const FieldFormat&, const Value&, double)>
std::string NumberShown(const FieldFormat& f, const Value& value) {
  const auto d = AsDouble(value);
  return d ? Shown(f, value, *d) : RawText(value);
}

std::string WholeText(const FieldFormat&, const Value& value, double d) {
  const auto* i = std::get_if<std::int64_t>(&value);
  return i != nullptr ? std::to_string(*i) : Shortest(d);
}

std::string FloatDisplayText(const FieldFormat& f, const Value&, double d) {
  return WithSeparator(Shortest(d), f.decimalSeparator);
}

std::string CurrencyDisplayText(const FieldFormat& f, const Value&, double d) {
  return WithSeparator(Fixed(d, 2), f.decimalSeparator);
}

// How a float or currency is edited: the text that reads back as the very same double.
std::string RealEditText(const FieldFormat& f, const Value&, double d) {
  return WithSeparator(RoundTrip(d), f.decimalSeparator);
}

std::string LogicalText(const FieldFormat&, const Value&, double d) {
  return d != 0 ? "True" : "False";
}

std::string StringShown(const FieldFormat&, const Value& value) { return StringDisplayText(value); }

// A string is edited whole (binary data in it only ever shows its mark).
std::string StringEditText(const FieldFormat&, const Value& value) {
  return std::holds_alternative<engine::Bytes>(value) ? StringDisplayText(value) : RawText(value);
}

std::string DateTimeText(const FieldFormat&, const Value& value) {
  std::string s = RawText(value);
  if (s.size() > 10 && s[10] == 'T') {
    s[10] = ' ';
  }
  return s;
}

std::string AsStored(const FieldFormat&, const Value& value) { return RawText(value); }

std::string NoText(const FieldFormat&, const Value&) { return {}; }

// The per-kind ways of reading a text back; all but the text kinds read it trimmed.

using Parsed = std::optional<Value>;

Parsed Refused(std::string* expected, std::string form) {
  if (expected != nullptr) {
    *expected = std::move(form);
  }
  return std::nullopt;
}

template <Parsed (*Parse)(const FieldFormat&, const std::string&, std::string*)>
Parsed Trimmed(const FieldFormat& f, const std::string& text, std::string* expected) {
  const std::string t(engine::trimmed(text));
  return t.empty() ? Parsed{Value{}} : Parse(f, t, expected);
}

Parsed TextAsTyped(const FieldFormat&, const std::string& text, std::string*) {
  return text.empty() ? Value{} : Value{text};
}

Parsed WholeNumber(const FieldFormat&, const std::string& t, std::string* expected) {
  if (auto v = ParseInteger(t, INT64_MIN, INT64_MAX)) {
    return Value{*v};
  }
  return Refused(expected, "a whole number between -9223372036854775808 and 9223372036854775807");
}

Parsed SmallNumber(const FieldFormat&, const std::string& t, std::string* expected) {
  if (auto v = ParseInteger(t, -32768, 32767)) {
    return Value{*v};
  }
  return Refused(expected, "a whole number between -32768 and 32767");
}

Parsed RealNumber(const FieldFormat& f, const std::string& t, std::string* expected) {
  if (auto v = ParseDecimal(t, f.decimalSeparator, true)) {
    return Value{*v};
  }
  const std::string sep(1, f.decimalSeparator);
  return Refused(expected, "a number such as 1234" + sep + "5 or 1" + sep + "5E3");
}

// A decimal holds finite numbers only: no infinity, typed or pasted.
Parsed DecimalNumber(const FieldFormat& f, const std::string& t, std::string* expected) {
  // A whole number (its fraction, if any, all zeros) stays exact, beyond a double's digits.
  if (auto v = ParseInteger(WithoutZeroFraction(t, f.decimalSeparator), INT64_MIN, INT64_MAX)) {
    return Value{*v};
  }
  if (auto v = ParseDecimal(t, f.decimalSeparator, false); v && std::isfinite(*v)) {
    return Value{*v};
  }
  return Refused(expected, "a number such as 1234" + std::string(1, f.decimalSeparator) + "50");
}

Parsed Logical(const FieldFormat&, const std::string& t, std::string* expected) {
  const std::string l = engine::toLowerAscii(t);
  if (l == "true" || l == "t" || l == "yes" || l == "y" || l == "1") {
    return Value{std::int64_t{1}};
  }
  if (l == "false" || l == "f" || l == "no" || l == "n" || l == "0") {
    return Value{std::int64_t{0}};
  }
  return Refused(expected, "True or False");
}

Parsed DateText(const FieldFormat&, const std::string& t, std::string* expected) {
  if (ValidDate(t)) {
    return Value{t};
  }
  return Refused(expected, "a date as YYYY-MM-DD, for example 1905-01-26");
}

Parsed TimeText(const FieldFormat&, const std::string& t, std::string* expected) {
  if (auto v = ValidTime(t)) {
    return Value{*v};
  }
  return Refused(expected, "a time as HH:MM:SS, for example 14:30:00");
}

Parsed DateAndTime(const FieldFormat&, const std::string& t, std::string* expected) {
  if (t.size() >= 16 && (t[10] == ' ' || t[10] == 'T') && ValidDate(t.substr(0, 10))) {
    if (auto time = ValidTime(t.substr(11))) {
      return Value{t.substr(0, 10) + " " + *time};
    }
  }
  if (ValidDate(t)) {
    return Value{t + " 00:00:00"};
  }
  return Refused(expected, "a date and time as YYYY-MM-DD HH:MM:SS, for example 1905-01-26 14:30:00");
}

Parsed NotAsText(const FieldFormat&, const std::string&, std::string* expected) {
  return Refused(expected, "a value that can be edited as text");
}

using K = FieldKind;
constexpr TAlignment kLeft = TAlignment::taLeftJustify;
constexpr TAlignment kRight = TAlignment::taRightJustify;
constexpr auto kWhole = &NumberShown<WholeText>;
constexpr auto kRealEdit = &NumberShown<RealEditText>;
constexpr auto kDecimal = &NumberShown<DecimalText>;
constexpr auto kLogical = &NumberShown<LogicalText>;

// kind, alignment, width, width from, keys, edited as text, display text, edit text, parse
constexpr FieldKindTraits kTraits[] = {
    {K::Integer, kRight, 10, WidthFrom::Fixed, KeyFilter::WholeNumber, true, kWhole, kWhole, Trimmed<WholeNumber>},
    {K::SmallInt, kRight, 6, WidthFrom::Fixed, KeyFilter::WholeNumber, true, kWhole, kWhole, Trimmed<SmallNumber>},
    {K::AutoInc, kRight, 10, WidthFrom::Fixed, KeyFilter::WholeNumber, true, kWhole, kWhole, Trimmed<WholeNumber>},
    {K::Float, kRight, 10, WidthFrom::Fixed, KeyFilter::RealNumber, true, NumberShown<FloatDisplayText>, kRealEdit,
     Trimmed<RealNumber>},
    // 14: room for a nine-digit amount with its cents
    {K::Currency, kRight, 14, WidthFrom::Fixed, KeyFilter::RealNumber, true, NumberShown<CurrencyDisplayText>,
     kRealEdit, Trimmed<RealNumber>},
    {K::BCD, kRight, 10, WidthFrom::Precision, KeyFilter::Decimal, true, kDecimal, kDecimal, Trimmed<DecimalNumber>},
    {K::String, kLeft, 20, WidthFrom::Size, KeyFilter::AnyKey, true, StringShown, StringEditText, TextAsTyped},
    {K::Boolean, kLeft, 5, WidthFrom::Fixed, KeyFilter::AnyKey, true, kLogical, kLogical, Trimmed<Logical>},
    {K::Date, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, true, AsStored, AsStored, Trimmed<DateText>},
    {K::Time, kLeft, 8, WidthFrom::Fixed, KeyFilter::AnyKey, true, AsStored, AsStored, Trimmed<TimeText>},
    {K::DateTime, kLeft, 19, WidthFrom::Fixed, KeyFilter::AnyKey, true, DateTimeText, DateTimeText,
     Trimmed<DateAndTime>},
    {K::Memo, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, false, AsStored, AsStored, TextAsTyped},
    {K::Blob, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, false, NoText, NoText, Trimmed<NotAsText>},
    {K::Graphic, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, false, NoText, NoText, Trimmed<NotAsText>},
    {K::Bytes, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, false, NoText, NoText, Trimmed<NotAsText>},
    {K::VarBytes, kLeft, 10, WidthFrom::Fixed, KeyFilter::AnyKey, false, NoText, NoText, Trimmed<NotAsText>},
};
static_assert(std::size(kTraits) == engine::kFieldKindCount, "one row for each field kind");

constexpr bool InKindOrder() {
  for (int i = 0; i < engine::kFieldKindCount; ++i) {
    if (static_cast<int>(kTraits[i].kind) != i) {
      return false;
    }
  }
  return true;
}
static_assert(InKindOrder(), "the rows in the order of the kinds");

}  // namespace

const FieldKindTraits& TraitsOf(FieldKind kind) { return kTraits[static_cast<int>(kind)]; }

bool IsNumericKind(FieldKind kind) {
  const engine::ValueClass c = engine::fieldKindInfo(kind).valueClass;
  return c == engine::ValueClass::WholeNumber || c == engine::ValueClass::RealNumber;
}

bool IsBlobKind(FieldKind kind) { return !TraitsOf(kind).editedAsText; }

int DefaultDisplayWidth(const engine::FieldDef& def) {
  const FieldKindTraits& t = TraitsOf(def.kind);
  switch (t.widthFrom) {
    case WidthFrom::Size:
      return def.size > 0 ? def.size : t.displayWidth;
    case WidthFrom::Precision:
      return def.precision > 0 ? def.precision + 2 : t.displayWidth;
    case WidthFrom::Fixed:
    default:
      return t.displayWidth;
  }
}

std::string DisplayTextOf(const FieldFormat& f, const Value& value) {
  return engine::isNull(value) ? std::string() : TraitsOf(f.kind).display(f, value);
}

std::string EditTextOf(const FieldFormat& f, const Value& value) {
  return engine::isNull(value) ? std::string() : TraitsOf(f.kind).edit(f, value);
}

std::optional<Value> ParseText(const FieldFormat& f, const std::string& text, std::string* expected) {
  return TraitsOf(f.kind).parse(f, text, expected);
}

std::string WhyNotEditableAsText(const FieldFormat& f, const Value& value) {
  if (f.kind != FieldKind::String) {
    return {};
  }
  if (std::holds_alternative<engine::Bytes>(value)) {
    return "holds binary data";
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) {
    return {};
  }
  if (text->find_first_of("\r\n") != std::string::npos) {
    return "holds a line break";
  }
  return {};
}

bool IsValidFieldChar(const FieldFormat& f, char32_t ch) {
  const bool digitOrSign = (ch >= U'0' && ch <= U'9') || ch == U'+' || ch == U'-';
  const bool separator = ch == static_cast<unsigned char>(f.decimalSeparator);
  switch (TraitsOf(f.kind).keys) {
    case KeyFilter::WholeNumber:
      return digitOrSign;
    case KeyFilter::RealNumber:
      // The letters of "inf" too, the text of an infinite value.
      return digitOrSign || separator || ch == U'e' || ch == U'E' || ch == U'i' || ch == U'I' || ch == U'n' ||
             ch == U'N' || ch == U'f' || ch == U'F';
    case KeyFilter::Decimal:
      return digitOrSign || separator;
    case KeyFilter::AnyKey:
    default:
      return true;
  }
}

}  // namespace core
