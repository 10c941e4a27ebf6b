// The server's column types as the dataset's fields: the kind and size each declared type
// gives, a value the server wrote as the field shows it, and an edit text as the server stores
// it. Skips without a test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_fixture.h"

using engine::FieldKind;
using testing_support::Driver;
using testing_support::TableFixture;

namespace {

struct TypeCase {
  const char* type;               // as declared on the server
  FieldKind kind;                 // the field it gives
  int size;                       // characters of a string field
  const char* literal;            // a value the server stores
  const char* shown;              // that value's display text
  const char* edit;               // a text typed into the field
  const char* stored;             // that text as the server then holds it, read as `read`
  const char* read = "{}::text";  // how the server reads it back, {} standing for the column
};

const TypeCase kTypes[] = {
    {"integer", FieldKind::Integer, 0, "-2147483648", "-2147483648", "2147483647", "2147483647"},
    {"smallint", FieldKind::SmallInt, 0, "-32768", "-32768", "32767", "32767"},
    {"bigint", FieldKind::Integer, 0, "9007199254740993", "9007199254740993", "-9223372036854775808",
     "-9223372036854775808"},
    {"real", FieldKind::Float, 0, "1.5", "1.5", "0.25", "0.25"},
    {"double precision", FieldKind::Float, 0, "0.1", "0.1", "-1234.5678", "-1234.5678"},
    {"numeric(10,2)", FieldKind::BCD, 0, "1234.5", "1234.50", "-99.99", "-99.99"},
    {"numeric(20,0)", FieldKind::BCD, 0, "12345678901234567", "12345678901234567", "-9007199254740993",
     "-9007199254740993"},
    {"varchar(20)", FieldKind::String, 20, "'abc'", "abc", "Koh-i-Noor", "Koh-i-Noor"},
    {"char(5)", FieldKind::String, 5, "'ab'", "ab   ", "cut", "cut  |", "format('%s|', {})"},
    {"text", FieldKind::String, 0, "'any length'", "any length", "Cullinan", "Cullinan"},
    {"boolean", FieldKind::Boolean, 0, "true", "True", "False", "false"},
    {"date", FieldKind::Date, 0, "'2024-02-29'", "2024-02-29", "1905-01-26", "1905-01-26"},
    {"time", FieldKind::Time, 0, "'13:45:10'", "13:45:10", "00:00:01", "00:00:01"},
    {"timestamp", FieldKind::DateTime, 0, "'2024-02-29 13:45:10'", "2024-02-29 13:45:10", "1905-01-26 08:30:00",
     "1905-01-26 08:30:00"},
    {"timestamptz", FieldKind::DateTime, 0, "'2024-02-29 13:45:10+02'", "2024-02-29 11:45:10", "1905-01-26 08:30:00",
     "1905-01-26 08:30:00", "({} AT TIME ZONE 'UTC')::text"},
    {"money", FieldKind::Currency, 0, "'1234.56'", "1234.56", "-5.25", "-5.25", "{}::numeric::text"},
};

class ServerTypes : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
  }
};

// A column per case, V0, V1, ..., and a bytea column B, in one row.
TEST_F(ServerTypes, EachTypeGivesItsFieldAndItsValuesBothWays) {
  std::string columns, values;
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    columns += ", V" + std::to_string(i) + " " + kTypes[i].type;
    values += std::string(", ") + kTypes[i].literal;
  }
  TableFixture f(0, "CREATE TABLE T (ID INTEGER PRIMARY KEY" + columns + ", B bytea)", Driver::Postgres);
  f.exec("INSERT INTO t VALUES (1" + values + ", '\\x00ff10')");
  core::TTable& t = f.table();
  t.Open();
  t.Edit();
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    const TypeCase& c = kTypes[i];
    SCOPED_TRACE(c.type);
    core::TField* field = t.FieldByName("v" + std::to_string(i));
    EXPECT_EQ(field->DataType(), c.kind);
    EXPECT_EQ(field->Size(), c.size);
    EXPECT_EQ(field->DisplayText(), c.shown);
    field->SetEditText(c.edit);
  }
  core::TField* bytes = t.FieldByName("b");
  EXPECT_EQ(bytes->DataType(), FieldKind::Blob);
  EXPECT_EQ(bytes->Value(), engine::Value(engine::Bytes{{0x00, 0xff, 0x10}}));
  bytes->SetValue(engine::Bytes{{0x01, 0x00}});
  t.Post();
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    SCOPED_TRACE(kTypes[i].type);
    std::string read = kTypes[i].read;
    read.replace(read.find("{}"), 2, "v" + std::to_string(i));
    EXPECT_EQ(f.fileValue("SELECT " + read + " FROM t"), kTypes[i].stored);
  }
  EXPECT_EQ(f.fileValue("SELECT b::text FROM t"), "\\x0100");
}

// A value with more digits than the client holds exactly stays as the server has it when the
// edit changes another column, and when nothing is changed at all.
TEST_F(ServerTypes, APostWritesOnlyTheColumnsTheEditChanged) {
  TableFixture f(0, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), N numeric(30,2))", Driver::Postgres);
  f.exec("INSERT INTO t VALUES (1, 'Regent', 1234567890123456789012.34)");
  core::TTable& t = f.table();
  t.Open();
  t.Edit();
  t.FieldByName("NAME")->SetEditText("Pitt");
  t.Post();
  t.Edit();
  t.Post();
  EXPECT_EQ(f.fileValue("SELECT name || ' ' || n FROM t"), "Pitt 1234567890123456789012.34");
}

}  // namespace
