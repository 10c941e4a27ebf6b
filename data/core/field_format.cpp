#include "data/core/field_format.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

bool IsNumericKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
      return true;
    default:
      return false;
  }
}

bool IsBlobKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Memo:
    case FieldKind::Blob:
    case FieldKind::Graphic:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
      return true;
    default:
      return false;
  }
}

int DefaultDisplayWidth(const engine::FieldDef& def) {
  switch (def.kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      return 10;
    case FieldKind::SmallInt:
      return 6;
    case FieldKind::Float:
      return 10;
    case FieldKind::Currency:
      return 14;  // room for a nine-digit amount with its cents
    case FieldKind::BCD:
      return def.precision > 0 ? def.precision + 2 : 10;
    case FieldKind::String:
      return def.size > 0 ? def.size : 20;
    case FieldKind::Boolean:
      return 5;
    case FieldKind::Date:
      return 10;
    case FieldKind::Time:
      return 8;
    case FieldKind::DateTime:
      return 19;
    default:
      return 10;
  }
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

std::string NumberText(const FieldFormat& f, const Value& value, bool forDisplay) {
  auto d = AsDouble(value);
  if (!d) {
    return RawText(value);
  }
  switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
      if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*i);
      }
      return Shortest(*d);
    case FieldKind::Currency:
      return WithSeparator(forDisplay ? Fixed(*d, 2) : RoundTrip(*d), f.decimalSeparator);
    case FieldKind::BCD:
      return DecimalText(f, value, *d);
    default:
      return WithSeparator(forDisplay ? Shortest(*d) : RoundTrip(*d), f.decimalSeparator);
  }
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

}  // namespace

std::string DisplayTextOf(const FieldFormat& f, const Value& value) {
  if (engine::isNull(value)) {
    return {};
  }
  switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
    case FieldKind::Float:
    case FieldKind::Currency:
    case FieldKind::BCD:
      return NumberText(f, value, true);
    case FieldKind::Boolean: {
      auto d = AsDouble(value);
      if (!d) {
        return RawText(value);
      }
      return *d != 0 ? "True" : "False";
    }
    case FieldKind::DateTime: {
      std::string s = RawText(value);
      if (s.size() > 10 && s[10] == 'T') {
        s[10] = ' ';
      }
      return s;
    }
    case FieldKind::Blob:
    case FieldKind::Graphic:
    case FieldKind::Bytes:
    case FieldKind::VarBytes:
      return {};
    case FieldKind::String:
      return StringDisplayText(value);
    default:
      return RawText(value);
  }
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

std::string EditTextOf(const FieldFormat& f, const Value& value) {
  if (engine::isNull(value)) {
    return {};
  }
  if (IsNumericKind(f.kind)) {
    return NumberText(f, value, false);
  }
  if (f.kind == FieldKind::String && !std::holds_alternative<engine::Bytes>(value)) {
    return RawText(value);
  }
  return DisplayTextOf(f, value);
}

std::optional<Value> ParseText(const FieldFormat& f, const std::string& text, std::string* expected) {
  auto fail = [&](const char* form) -> std::optional<Value> {
    if (expected != nullptr) {
      *expected = form;
    }
    return std::nullopt;
  };
  const std::string sep(1, f.decimalSeparator);
  switch (f.kind) {
    case FieldKind::String:
    case FieldKind::Memo:
      return text.empty() ? Value{} : Value{text};
    default:
      break;
  }
  std::string t(engine::trimmed(text));
  if (t.empty()) {
    return Value{};
  }
  switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::AutoInc:
      if (auto v = ParseInteger(t, INT64_MIN, INT64_MAX)) {
        return Value{*v};
      }
      return fail("a whole number between -9223372036854775808 and 9223372036854775807");
    case FieldKind::SmallInt:
      if (auto v = ParseInteger(t, -32768, 32767)) {
        return Value{*v};
      }
      return fail("a whole number between -32768 and 32767");
    case FieldKind::Float:
    case FieldKind::Currency:
      if (auto v = ParseDecimal(t, f.decimalSeparator, true)) {
        return Value{*v};
      }
      if (expected != nullptr) {
        *expected = "a number such as 1234" + sep + "5 or 1" + sep + "5E3";
      }
      return std::nullopt;
    case FieldKind::BCD:
      // A whole number (its fraction, if any, all zeros) stays exact, beyond a double's digits.
      if (auto v = ParseInteger(WithoutZeroFraction(t, f.decimalSeparator), INT64_MIN, INT64_MAX)) {
        return Value{*v};
      }
      if (auto v = ParseDecimal(t, f.decimalSeparator, false)) {
        return Value{*v};
      }
      if (expected != nullptr) {
        *expected = "a number such as 1234" + sep + "50";
      }
      return std::nullopt;
    case FieldKind::Boolean: {
      const std::string l = engine::toLowerAscii(t);
      if (l == "true" || l == "t" || l == "yes" || l == "y" || l == "1") {
        return Value{std::int64_t{1}};
      }
      if (l == "false" || l == "f" || l == "no" || l == "n" || l == "0") {
        return Value{std::int64_t{0}};
      }
      return fail("True or False");
    }
    case FieldKind::Date:
      if (ValidDate(t)) {
        return Value{t};
      }
      return fail("a date as YYYY-MM-DD, for example 1905-01-26");
    case FieldKind::Time:
      if (auto v = ValidTime(t)) {
        return Value{*v};
      }
      return fail("a time as HH:MM:SS, for example 14:30:00");
    case FieldKind::DateTime: {
      if (t.size() >= 16 && (t[10] == ' ' || t[10] == 'T') && ValidDate(t.substr(0, 10))) {
        if (auto time = ValidTime(t.substr(11))) {
          return Value{t.substr(0, 10) + " " + *time};
        }
      }
      if (ValidDate(t)) {
        return Value{t + " 00:00:00"};
      }
      return fail("a date and time as YYYY-MM-DD HH:MM:SS, for example 1905-01-26 14:30:00");
    }
    default:
      return fail("a value that can be edited as text");
  }
}

bool IsValidFieldChar(const FieldFormat& f, char32_t ch) {
  const bool digitOrSign = (ch >= U'0' && ch <= U'9') || ch == U'+' || ch == U'-';
  const bool separator = ch == static_cast<unsigned char>(f.decimalSeparator);
  switch (f.kind) {
    case FieldKind::Integer:
    case FieldKind::SmallInt:
    case FieldKind::AutoInc:
      return digitOrSign;
    case FieldKind::Float:
    case FieldKind::Currency:
      // The letters of "inf" too, the text of an infinite value.
      return digitOrSign || separator || ch == U'e' || ch == U'E' || ch == U'i' || ch == U'I' || ch == U'n' ||
             ch == U'N' || ch == U'f' || ch == U'F';
    case FieldKind::BCD:
      return digitOrSign || separator;
    default:
      return true;
  }
}

}  // namespace core
