/*
 * Checks the table that writeSampleTable creates, opened through the engine: its field names and
 * kinds in order, the key and required flags, that texts fit their field sizes, enough stones on
 * each side of 1850, and dates kept in date() form. The second test writes onto an existing file.
 * It expects an I/O error naming that file, the old row kept, and no other file left in the
 * folder.
 */
#include "engine/sqlite/sample_table.h"

#include <gtest/gtest.h>

#include "engine/database.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::FieldKind;
using testing_support::QueryText;

TEST(SampleTable, HoldsTheDiamondsInFieldsOfEveryKind) {
  testing_support::TempDir dir;
  engine::writeSampleTable(dir / "Almazi.db");
  auto cursor = engine::Database::atFolder(dir.path()).openTable("Almazi.db");

  const std::pair<const char*, FieldKind> expected[] = {
      {"ID", FieldKind::Integer},         {"NAME", FieldKind::String},   {"CARATS", FieldKind::Float},
      {"YEAR_1", FieldKind::Integer},     {"ORIGIN", FieldKind::String}, {"COLOUR", FieldKind::String},
      {"VALUE_USD", FieldKind::Currency}, {"RECORDED", FieldKind::Date}, {"ON_DISPLAY", FieldKind::Boolean},
      {"NOTES", FieldKind::Memo},
  };
  const std::vector<engine::FieldDef>& fields = cursor->fields();
  ASSERT_EQ(fields.size(), std::size(expected));
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].name, expected[i].first);
    EXPECT_EQ(fields[i].kind, expected[i].second) << fields[i].name;
  }
  EXPECT_TRUE(fields[0].primaryKey);
  EXPECT_TRUE(fields[1].required);

  // Every text fits its field, so nothing is cut off on display or on a round trip.
  const std::vector<engine::Record> rows = cursor->first(1000);
  // Both sides must match: reading up to 1000 records returns them all only while the table stays
  // under that size, and recordCount must already be a number here.
  ASSERT_EQ(static_cast<std::int64_t>(rows.size()), cursor->recordCount());
  EXPECT_GE(rows.size(), 40u);
  for (const engine::Record& r : rows) {
    for (size_t i = 0; i < fields.size(); ++i) {
      // Only text values are measured: a NULL in a String field fails holds_alternative and is
      // skipped.
      if (fields[i].kind == FieldKind::String && std::holds_alternative<std::string>(r.values[i])) {
        EXPECT_LE(std::get<std::string>(r.values[i]).size(), static_cast<size_t>(fields[i].size)) << fields[i].name;
      }
    }
  }
  // The query of the main window splits the table: old stones and newer ones.
  const fs::path file = dir / "Almazi.db";
  EXPECT_GE(std::stoi(QueryText(file, "SELECT count(*) FROM ALMAZI WHERE YEAR_1 <= 1850")), 8);
  EXPECT_GE(std::stoi(QueryText(file, "SELECT count(*) FROM ALMAZI WHERE YEAR_1 > 1850")), 20);
  // A stored "1905-1-26" differs from its date() form "1905-01-26" and would be counted. Text that
  // date() cannot read gives NULL, which IS NOT also counts, so zero means every date is
  // YYYY-MM-DD.
  EXPECT_EQ(
      QueryText(file, "SELECT count(*) FROM ALMAZI WHERE RECORDED IS NOT NULL AND date(RECORDED) IS NOT RECORDED"),
      "0");
}

TEST(SampleTable, NeverReplacesAFileAndLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  const fs::path file = dir / "Almazi.db";
  testing_support::ExecSql(file, "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY); INSERT INTO ALMAZI VALUES (1)");
  engine_test::expectError(engine_test::engineErrorOf([&] { engine::writeSampleTable(file); }), engine::kErrIo,
                           {file.string()});
  EXPECT_EQ(QueryText(file, "SELECT count(*) FROM ALMAZI"), "1");
  // One entry means only the original file remains, so no temporary copy outlives the failed
  // write.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
