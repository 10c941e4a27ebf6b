#include "engine/field_def.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/text_util.h"

namespace engine {
namespace {

enum class Sizing { None, Size, PrecisionScale };

struct TypeName {
  const char* name;
  FieldKind kind;
  Sizing sizing;
  int defaultSize;  // when the declaration gives no size
};

constexpr TypeName kTypeNames[] = {
    {"INTEGER", FieldKind::Integer, Sizing::None, 0},
    {"INT", FieldKind::Integer, Sizing::None, 0},
    {"BIGINT", FieldKind::Integer, Sizing::None, 0},
    {"SMALLINT", FieldKind::SmallInt, Sizing::None, 0},
    {"TINYINT", FieldKind::SmallInt, Sizing::None, 0},
    {"AUTOINC", FieldKind::AutoInc, Sizing::None, 0},
    {"REAL", FieldKind::Float, Sizing::None, 0},
    {"FLOAT", FieldKind::Float, Sizing::None, 0},
    {"DOUBLE", FieldKind::Float, Sizing::None, 0},
    {"MONEY", FieldKind::Currency, Sizing::None, 0},
    {"CURRENCY", FieldKind::Currency, Sizing::None, 0},
    {"DECIMAL", FieldKind::BCD, Sizing::PrecisionScale, 0},
    {"NUMERIC", FieldKind::BCD, Sizing::PrecisionScale, 0},
    {"VARCHAR", FieldKind::String, Sizing::Size, 0},
    {"NVARCHAR", FieldKind::String, Sizing::Size, 0},
    {"CHAR", FieldKind::String, Sizing::Size, 255},
    {"CHARACTER", FieldKind::String, Sizing::Size, 255},
    {"TEXT", FieldKind::String, Sizing::None, 0},
    {"MEMO", FieldKind::Memo, Sizing::None, 0},
    {"CLOB", FieldKind::Memo, Sizing::None, 0},
    {"LONGTEXT", FieldKind::Memo, Sizing::None, 0},
    {"MEDIUMTEXT", FieldKind::Memo, Sizing::None, 0},
    {"NTEXT", FieldKind::Memo, Sizing::None, 0},
    {"BOOLEAN", FieldKind::Boolean, Sizing::None, 0},
    {"BOOL", FieldKind::Boolean, Sizing::None, 0},
    {"LOGICAL", FieldKind::Boolean, Sizing::None, 0},
    {"DATE", FieldKind::Date, Sizing::None, 0},
    {"TIME", FieldKind::Time, Sizing::None, 0},
    {"DATETIME", FieldKind::DateTime, Sizing::None, 0},
    {"TIMESTAMP", FieldKind::DateTime, Sizing::None, 0},
    {"BLOB", FieldKind::Blob, Sizing::None, 0},
    {"GRAPHIC", FieldKind::Graphic, Sizing::None, 0},
    {"IMAGE", FieldKind::Graphic, Sizing::None, 0},
    {"BYTES", FieldKind::Bytes, Sizing::Size, 1},
    {"BINARY", FieldKind::Bytes, Sizing::Size, 1},
    {"VARBINARY", FieldKind::VarBytes, Sizing::Size, 255},
    {"VARBYTES", FieldKind::VarBytes, Sizing::Size, 255},
};

// A positive whole number, or 0 when the text is anything else.
int positiveNumber(std::string_view text) {
  text = trimmed(text);
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return (ec == std::errc() && end == text.data() + text.size() && n > 0) ? n : 0;
}

// The comma-separated arguments in "NAME(a, b)"; empty when there are no parentheses.
std::vector<std::string_view> typeArguments(std::string_view decl) {
  std::vector<std::string_view> args;
  size_t open = decl.find('(');
  size_t close = decl.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    return args;
  }
  std::string_view inside = decl.substr(open + 1, close - open - 1);
  for (size_t start = 0;;) {
    size_t comma = inside.find(',', start);
    args.push_back(inside.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) {
      break;
    }
    start = comma + 1;
  }
  return args;
}

// SQLite's column affinity rules, for declarations that name no type we know. Text without a
// size and a column with no declared type are strings of any length.
void applyAffinity(FieldDef& def, const std::string& upper) {
  auto has = [&upper](const char* part) { return upper.find(part) != std::string::npos; };
  if (has("INT")) {
    def.kind = FieldKind::Integer;
  } else if (has("CLOB")) {
    def.kind = FieldKind::Memo;
  } else if (has("CHAR") || has("TEXT")) {
    def.kind = FieldKind::String;
    const std::vector<std::string_view> args = typeArguments(upper);
    def.size = args.empty() ? 0 : positiveNumber(args[0]);
  } else if (has("BLOB")) {
    def.kind = FieldKind::Blob;
  } else if (has("REAL") || has("FLOA") || has("DOUB")) {
    def.kind = FieldKind::Float;
  } else {
    def.kind = FieldKind::String;
  }
}

}  // namespace

FieldDef fieldDefFromDeclaration(const std::string& name, const std::string& declaredType) {
  FieldDef def;
  def.name = name;
  def.declaredType = declaredType;
  const std::string upper = toUpperAscii(trimmed(declaredType));
  const std::string_view base = trimmed(std::string_view(upper).substr(0, upper.find('(')));
  for (const TypeName& t : kTypeNames) {
    if (base != t.name) {
      continue;
    }
    def.kind = t.kind;
    const std::vector<std::string_view> args = typeArguments(upper);
    if (t.sizing == Sizing::Size) {
      const int n = args.empty() ? 0 : positiveNumber(args[0]);
      def.size = n > 0 ? n : t.defaultSize;
    } else if (t.sizing == Sizing::PrecisionScale) {
      // DECIMAL(p) has no digits after the separator, as in SQL; DECIMAL alone has precision 0:
      // its values are shown as stored.
      const int p = args.empty() ? 0 : positiveNumber(args[0]);
      def.precision = p;
      def.scale = p == 0 ? 0 : (args.size() > 1 ? std::min(positiveNumber(args[1]), p) : 0);
    }
    return def;
  }
  applyAffinity(def, upper);
  return def;
}

const char* fieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Integer:
      return "Integer";
    case FieldKind::SmallInt:
      return "SmallInt";
    case FieldKind::AutoInc:
      return "AutoInc";
    case FieldKind::Float:
      return "Float";
    case FieldKind::Currency:
      return "Currency";
    case FieldKind::BCD:
      return "BCD";
    case FieldKind::String:
      return "String";
    case FieldKind::Boolean:
      return "Boolean";
    case FieldKind::Date:
      return "Date";
    case FieldKind::Time:
      return "Time";
    case FieldKind::DateTime:
      return "DateTime";
    case FieldKind::Memo:
      return "Memo";
    case FieldKind::Blob:
      return "Blob";
    case FieldKind::Graphic:
      return "Graphic";
    case FieldKind::Bytes:
      return "Bytes";
    case FieldKind::VarBytes:
      return "VarBytes";
  }
  return "Unknown";
}

}  // namespace engine
