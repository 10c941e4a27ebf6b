#include "engine/field_def.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/field_kinds.h"
#include "engine/text_util.h"

namespace engine {
namespace {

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
  for (const FieldKindInfo& kind : fieldKinds()) {
    for (const DeclaredType& t : kind.declaredTypes) {
      if (t.name == nullptr || base != t.name) {
        continue;
      }
      def.kind = kind.kind;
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
  }
  applyAffinity(def, upper);
  return def;
}

const char* fieldKindName(FieldKind kind) {
  const int at = static_cast<int>(kind);
  return at >= 0 && at < kFieldKindCount ? fieldKindInfo(kind).name : "Unknown";
}

}  // namespace engine
