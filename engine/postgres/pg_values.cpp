#include "engine/postgres/pg_values.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace engine {
namespace {

// The built-in type OIDs (pg_type.dat), stable across server versions.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kChar = 18,
  kName = 19,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kText = 25,
  kOid = 26,
  kFloat4 = 700,
  kFloat8 = 701,
  kMoney = 790,
  kBpchar = 1042,
  kVarchar = 1043,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestamptz = 1184,
  kTimetz = 1266,
  kNumeric = 1700,
};

// Numeric's modifier packs precision and scale; a string type's holds its length plus 4.
constexpr int kVarHeader = 4;

const char* typeName(Oid type) {
  switch (type) {
    case kBool:
      return "boolean";
    case kBytea:
      return "bytea";
    case kInt8:
      return "bigint";
    case kInt2:
      return "smallint";
    case kInt4:
      return "integer";
    case kText:
      return "text";
    case kFloat4:
      return "real";
    case kFloat8:
      return "double precision";
    case kMoney:
      return "money";
    case kBpchar:
      return "character";
    case kVarchar:
      return "character varying";
    case kDate:
      return "date";
    case kTime:
      return "time";
    case kTimestamp:
      return "timestamp";
    case kTimestamptz:
      return "timestamp with time zone";
    case kNumeric:
      return "numeric";
    default:
      return "";
  }
}

// The integer a numeric's text holds when its decimals are all zeros and it fits 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  const size_t point = text.find('.');
  if (point != std::string_view::npos) {
    if (text.find_first_not_of('0', point + 1) != std::string_view::npos) {
      return std::nullopt;
    }
    text = text.substr(0, point);
  }
  std::int64_t i = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return i;
}

std::optional<double> parseDouble(std::string_view text) {
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return d;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// bytea's hex output: "\x" then two digits a byte.
Value byteaValue(std::string_view text) {
  Bytes out;
  if (text.substr(0, 2) == "\\x") {
    out.data.reserve((text.size() - 2) / 2);
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      out.data.push_back(static_cast<unsigned char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
    }
  }
  return out;
}

// Money in the C locale: "-$1,234.56".
Value moneyValue(std::string_view text) {
  std::string plain;
  for (char c : text) {
    if (c != '$' && c != ',') {
      plain += c;
    }
  }
  if (auto d = parseDouble(plain)) {
    return *d;
  }
  return std::string(text);
}

// With TimeZone UTC the server writes "+00"; the engine's times carry no zone.
std::string withoutUtcOffset(std::string_view text) {
  if (text.size() > 3 && text.substr(text.size() - 3) == "+00") {
    text.remove_suffix(3);
  }
  return std::string(text);
}

}  // namespace

FieldDef pgFieldDef(const std::string& name, Oid type, int typmod) {
  FieldDef def;
  def.name = name;
  def.declaredType = typeName(type);
  switch (type) {
    case kBool:
      def.kind = FieldKind::Boolean;
      break;
    case kBytea:
      def.kind = FieldKind::Blob;
      break;
    case kInt2:
      def.kind = FieldKind::SmallInt;
      break;
    case kInt4:
    case kInt8:
    case kOid:
      def.kind = FieldKind::Integer;
      break;
    case kFloat4:
    case kFloat8:
      def.kind = FieldKind::Float;
      break;
    case kMoney:
      def.kind = FieldKind::Currency;
      break;
    case kNumeric:
      def.kind = FieldKind::BCD;
      if (typmod >= kVarHeader) {
        def.precision = ((typmod - kVarHeader) >> 16) & 0xffff;
        def.scale = (typmod - kVarHeader) & 0xffff;
      } else {
        def.precision = 18;  // unconstrained: shown as the sized decimals are by default
        def.scale = 4;
      }
      break;
    case kBpchar:
    case kVarchar:
      def.kind = FieldKind::String;
      def.size = typmod >= kVarHeader ? typmod - kVarHeader : 0;
      break;
    case kDate:
      def.kind = FieldKind::Date;
      break;
    case kTime:
    case kTimetz:
      def.kind = FieldKind::Time;
      break;
    case kTimestamp:
    case kTimestamptz:
      def.kind = FieldKind::DateTime;
      break;
    default:
      // text and every other type (uuid, json, ...) as an unsized string in the server's text.
      def.kind = FieldKind::String;
      def.size = 0;
      break;
  }
  return def;
}

Value pgValue(Oid type, const char* text, int length) {
  const std::string_view t(text, static_cast<size_t>(length));
  switch (type) {
    case kBool:
      return std::int64_t{t == "t" ? 1 : 0};
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
      std::int64_t i = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
      if (ec == std::errc() && end == t.data() + t.size()) {
        return i;
      }
      return std::string(t);
    }
    case kNumeric:
      // A whole number ("12345678901234567", "42.00") exactly, as SQLite hands over a whole NUMERIC.
      if (auto i = wholeNumber(t)) {
        return *i;
      }
      [[fallthrough]];
    case kFloat4:
    case kFloat8:
      if (auto d = parseDouble(t)) {
        return *d;
      }
      return std::string(t);
    case kMoney:
      return moneyValue(t);
    case kBytea:
      return byteaValue(t);
    case kTimestamptz:
    case kTimetz:
      return withoutUtcOffset(t);
    default:
      return std::string(t);
  }
}

PgParams::PgParams(const std::vector<Value>& values) {
  const size_t n = values.size();
  texts_.resize(n);
  types_.assign(n, 0);  // the server infers each parameter's type from where it stands
  values_.assign(n, nullptr);
  lengths_.assign(n, 0);
  formats_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const Value& v = values[i];
    if (const auto* integer = std::get_if<std::int64_t>(&v)) {
      texts_[i] = std::to_string(*integer);
    } else if (const auto* real = std::get_if<double>(&v)) {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *real);  // shortest exact form
      texts_[i].assign(buf, ec == std::errc() ? end : buf);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      texts_[i] = *s;
    } else if (const auto* bytes = std::get_if<Bytes>(&v)) {
      types_[i] = kBytea;
      formats_[i] = 1;
      lengths_[i] = static_cast<int>(bytes->data.size());
      // An empty value still needs a pointer: a null one would send SQL NULL.
      values_[i] = bytes->data.empty() ? "" : reinterpret_cast<const char*>(bytes->data.data());
      continue;
    } else {
      continue;  // NULL
    }
    values_[i] = texts_[i].c_str();
  }
}

}  // namespace engine
