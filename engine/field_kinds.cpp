/*
 * One constant table, one row per field kind, checked while compiling to hold every kind in the
 * enum's order. fieldKinds and fieldKindInfo hand it out, and fieldDefFromDeclaration walks it to
 * match declared type names.
 */
#include "engine/field_kinds.h"

namespace engine {
namespace {

using K = FieldKind;
using V = ValueClass;
// Short aliases keep each row on one line.
constexpr Comparison kStored = Comparison::AsStored;
constexpr Comparison kNumbersInText = Comparison::NumbersInText;
constexpr Sizing kSized = Sizing::Size;

// Each row lists up to five declared names; the unfilled ones keep a nullptr name and end the
// list. A default size applies when the parentheses give none: "CHAR" is 255 characters,
// "CHAR(10)" is 10, and "VARCHAR" without a size is 0, any length.
constexpr FieldKindInfo kKinds[] = {
    {K::Integer, "Integer", V::WholeNumber, kStored, {{{"INTEGER"}, {"INT"}, {"BIGINT"}}}},
    {K::SmallInt, "SmallInt", V::WholeNumber, kStored, {{{"SMALLINT"}, {"TINYINT"}}}},
    {K::AutoInc, "AutoInc", V::WholeNumber, kStored, {{{"AUTOINC"}}}},
    {K::Float, "Float", V::RealNumber, kStored, {{{"REAL"}, {"FLOAT"}, {"DOUBLE"}}}},
    {K::Currency, "Currency", V::RealNumber, kStored, {{{"MONEY"}, {"CURRENCY"}}}},
    {K::BCD,
     "BCD",
     V::RealNumber,
     kStored,
     {{{"DECIMAL", Sizing::PrecisionScale}, {"NUMERIC", Sizing::PrecisionScale}}}},
    {K::String,
     "String",
     V::Text,
     kNumbersInText,
     {{{"VARCHAR", kSized}, {"NVARCHAR", kSized}, {"CHAR", kSized, 255}, {"CHARACTER", kSized, 255}, {"TEXT"}}}},
    {K::Boolean, "Boolean", V::Logical, kStored, {{{"BOOLEAN"}, {"BOOL"}, {"LOGICAL"}}}},
    {K::Date, "Date", V::Temporal, kStored, {{{"DATE"}}}},
    {K::Time, "Time", V::Temporal, kStored, {{{"TIME"}}}},
    {K::DateTime, "DateTime", V::Temporal, kStored, {{{"DATETIME"}, {"TIMESTAMP"}}}},
    {K::Memo, "Memo", V::Text, kNumbersInText, {{{"MEMO"}, {"CLOB"}, {"LONGTEXT"}, {"MEDIUMTEXT"}, {"NTEXT"}}}},
    {K::Blob, "Blob", V::Binary, kStored, {{{"BLOB"}}}},
    {K::Graphic, "Graphic", V::Binary, kStored, {{{"GRAPHIC"}, {"IMAGE"}}}},
    {K::Bytes, "Bytes", V::Binary, kStored, {{{"BYTES", kSized, 1}, {"BINARY", kSized, 1}}}},
    {K::VarBytes, "VarBytes", V::Binary, kStored, {{{"VARBINARY", kSized, 255}, {"VARBYTES", kSized, 255}}}},
};
// A kind added to FieldKind without a row fails here.
static_assert(std::size(kKinds) == kFieldKindCount, "one row for each field kind");

constexpr bool inKindOrder() {
  for (int i = 0; i < kFieldKindCount; ++i) {
    if (static_cast<int>(kKinds[i].kind) != i) {
      return false;
    }
  }
  return true;
}
// fieldKindInfo indexes the array by the enum's value, so row i must describe kind i.
static_assert(inKindOrder(), "the rows in the order of the kinds");

}  // namespace

std::span<const FieldKindInfo, kFieldKindCount> fieldKinds() { return kKinds; }

// No range check here: a value outside the enum reads past the table, which is why fieldKindName
// checks the range first.
const FieldKindInfo& fieldKindInfo(FieldKind kind) { return kKinds[static_cast<int>(kind)]; }

}  // namespace engine
