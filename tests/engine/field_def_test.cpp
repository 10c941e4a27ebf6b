/*
 * Checks how fieldDefFromDeclaration turns a declared column type into a FieldDef: its kind, size,
 * precision and scale. It also checks that the table returned by fieldKinds() is consistent with
 * that mapping. Each declaration in the case list is parsed under the name "F". The name and the
 * declared text must come back unchanged, and the field must not be required. The last test walks
 * every kind's declared type names and checks that each parses back to its own kind, and that no
 * kind name appears twice.
 */
#include "engine/field_def.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/field_kinds.h"

namespace {

using engine::FieldKind;

// Size, precision and scale default to zero, so most cases list only the kind.
struct DeclarationCase {
  const char* declared;
  FieldKind kind;
  int size = 0;
  int precision = 0;
  int scale = 0;
};

class FieldKindFromDeclaration : public testing::TestWithParam<DeclarationCase> {};

TEST_P(FieldKindFromDeclaration, MapsKindAndSizes) {
  const DeclarationCase& c = GetParam();
  engine::FieldDef def = engine::fieldDefFromDeclaration("F", c.declared);
  EXPECT_EQ(def.kind, c.kind) << c.declared << " gave " << engine::fieldKindName(def.kind);
  EXPECT_EQ(def.size, c.size) << c.declared;
  EXPECT_EQ(def.precision, c.precision) << c.declared;
  EXPECT_EQ(def.scale, c.scale) << c.declared;
  // The declared text is kept exactly as written, spaces and case included.
  EXPECT_EQ(def.declaredType, c.declared);
  EXPECT_EQ(def.name, "F");
  EXPECT_FALSE(def.required);
}

// Length and precision are parsed from parentheses, with spaces allowed: "numeric ( 12 , 3 )"
// gives precision 12 and scale 3. CHAR with no length gets 255, but VARCHAR gets 0, and so does a
// length that is not a number, as in VARCHAR(x). Unknown names fall back by substring: "UNSIGNED
// BIG INT" becomes Integer, LONGTEXT becomes Memo. The empty string and an unknown word become
// String.
INSTANTIATE_TEST_SUITE_P(
    Declarations, FieldKindFromDeclaration,
    testing::Values(
        DeclarationCase{"INTEGER", FieldKind::Integer}, DeclarationCase{"int", FieldKind::Integer},
        DeclarationCase{"BigInt", FieldKind::Integer}, DeclarationCase{"SMALLINT", FieldKind::SmallInt},
        DeclarationCase{"tinyint", FieldKind::SmallInt}, DeclarationCase{"AUTOINC", FieldKind::AutoInc},
        DeclarationCase{"REAL", FieldKind::Float}, DeclarationCase{"float", FieldKind::Float},
        DeclarationCase{"DOUBLE", FieldKind::Float}, DeclarationCase{"MONEY", FieldKind::Currency},
        DeclarationCase{"currency", FieldKind::Currency}, DeclarationCase{"DECIMAL(10,2)", FieldKind::BCD, 0, 10, 2},
        DeclarationCase{"numeric ( 12 , 3 )", FieldKind::BCD, 0, 12, 3},
        DeclarationCase{"DECIMAL", FieldKind::BCD, 0, 0, 0}, DeclarationCase{"NUMERIC(7)", FieldKind::BCD, 0, 7, 0},
        DeclarationCase{"VARCHAR(30)", FieldKind::String, 30}, DeclarationCase{"char(1)", FieldKind::String, 1},
        DeclarationCase{"CHARACTER(20)", FieldKind::String, 20},
        DeclarationCase{"NVARCHAR(100)", FieldKind::String, 100}, DeclarationCase{"VARCHAR", FieldKind::String, 0},
        DeclarationCase{"CHAR", FieldKind::String, 255}, DeclarationCase{"VARCHAR(x)", FieldKind::String, 0},
        DeclarationCase{"TEXT", FieldKind::String}, DeclarationCase{"nvarchar", FieldKind::String},
        DeclarationCase{"memo", FieldKind::Memo}, DeclarationCase{"CLOB", FieldKind::Memo},
        DeclarationCase{"BOOLEAN", FieldKind::Boolean}, DeclarationCase{"bool", FieldKind::Boolean},
        DeclarationCase{"LOGICAL", FieldKind::Boolean}, DeclarationCase{"DATE", FieldKind::Date},
        DeclarationCase{"time", FieldKind::Time}, DeclarationCase{"DATETIME", FieldKind::DateTime},
        DeclarationCase{"TIMESTAMP", FieldKind::DateTime}, DeclarationCase{"BLOB", FieldKind::Blob},
        DeclarationCase{"GRAPHIC", FieldKind::Graphic}, DeclarationCase{"image", FieldKind::Graphic},
        DeclarationCase{"BYTES(16)", FieldKind::Bytes, 16}, DeclarationCase{"BINARY(8)", FieldKind::Bytes, 8},
        DeclarationCase{"VARBINARY(64)", FieldKind::VarBytes, 64},
        DeclarationCase{"VARBYTES(32)", FieldKind::VarBytes, 32},
        // Names we do not know fall to SQLite's affinity rules.
        DeclarationCase{"UNSIGNED BIG INT", FieldKind::Integer},
        DeclarationCase{"VARYING CHARACTER(255)", FieldKind::String, 255},
        DeclarationCase{"NATIVE CHARACTER", FieldKind::String}, DeclarationCase{"LONGTEXT", FieldKind::Memo},
        DeclarationCase{"MediumText", FieldKind::Memo}, DeclarationCase{"TEXT CLOB", FieldKind::Memo},
        DeclarationCase{"DOUBLE PRECISION", FieldKind::Float}, DeclarationCase{"FLOAT8", FieldKind::Float},
        DeclarationCase{"MEDIUMBLOB", FieldKind::Blob}, DeclarationCase{"", FieldKind::String},
        DeclarationCase{"WHATEVER", FieldKind::String}));

// A declared type named in two rows would go to the first silently; a name shared by two kinds
// would make the grid's titles and marks ambiguous.
TEST(FieldKinds, EachDeclaredTypeAndNameBelongsToOneKind) {
  std::set<std::string> names;
  for (const engine::FieldKindInfo& info : engine::fieldKinds()) {
    // insert reports false for a name already in the set, which catches a kind name shared by two
    // kinds.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    for (const engine::DeclaredType& t : info.declaredTypes) {
      // Declared-type entries with a null name are skipped.
      if (t.name != nullptr) {
        // A type listed under two kinds would parse to only one of them, so it fails here for the
        // other.
        EXPECT_EQ(engine::fieldDefFromDeclaration("F", t.name).kind, info.kind) << t.name;
      }
    }
  }
}

}  // namespace
