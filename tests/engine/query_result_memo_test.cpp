// A query answered from its last run: only while nothing it reads can have changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/query_statement.h"
#include "support/almazi_table.h"

using engine::Database;
using engine::QueryStatement;
using testing_support::ExecSql;
using testing_support::TempDir;
using testing_support::WriteAlmazi;

namespace {

namespace fs = std::filesystem;

constexpr const char* kQuery = "Select * from ALMAZI where YEAR_1>1850";

std::optional<engine::Row> FirstRow(QueryStatement& statement) {
  std::vector<engine::Record> records = statement.open()->first(1);
  return records.empty() ? std::nullopt : std::optional<engine::Row>(records[0].values);
}

// What the statement gives on a connection that has never seen the file before.
std::optional<engine::Row> FreshRun(const TempDir& dir) {
  // A new Database is built for every call, so the expected answer never comes from the statement
  // under test.
  QueryStatement fresh(Database::atFolder(dir.path()), kQuery);
  return FirstRow(fresh);
}

struct Change {
  const char* name;
  std::function<void(const TempDir&)> apply;
  // Set when the second ask is to run the statement again, making statementRuns() 2 instead of 1.
  bool runs;  // the statement must reach SQLite
  // Our own table cursor turns a WAL file into a rollback-journal one as it opens.
  bool onWalFiles = true;
};

void InsertThroughTheEngine(const TempDir& d, const char* year) {
  auto cursor = Database::atFolder(d.path()).openTable("Almazi.db");
  // The ID is left null, and the year is parsed with stoll, so it must be written in digits. The
  // cursor and its Database are gone when the function returns.
  cursor->insert({engine::Value{}, std::string("ours"), engine::Value{std::int64_t{std::stoll(year)}}});
}

}  // namespace

class QueryResultMemoTest : public testing::TestWithParam<Change> {};

TEST_P(QueryResultMemoTest, AnswersAsAFreshRunWouldAfterTheChange) {
  for (const bool wal : {false, true}) {
    // Cases flagged this way check the rollback-journal pass only.
    if (wal && !GetParam().onWalFiles) {
      continue;
    }
    SCOPED_TRACE(wal ? "WAL file" : "rollback-journal file");
    TempDir dir;
    // Nothing matches at first, so a run of the statement passes over every record.
    WriteAlmazi(dir / "Almazi.db", {"1700", "1800", "1810"});
    if (wal) {
      ExecSql(dir / "Almazi.db", "PRAGMA journal_mode=WAL");
    }
    QueryStatement statement(Database::atFolder(dir.path()), kQuery);
    EXPECT_EQ(FirstRow(statement), std::nullopt);
    // ASSERT makes every later count start from exactly one run.
    ASSERT_EQ(statement.statementRuns(), 1u);

    GetParam().apply(dir);
    EXPECT_EQ(FirstRow(statement), FreshRun(dir));
    EXPECT_EQ(statement.statementRuns(), GetParam().runs ? 2u : 1u);
    // And once more with nothing changed in between: from memory, still the same answer.
    EXPECT_EQ(FirstRow(statement), FreshRun(dir));
    EXPECT_EQ(statement.statementRuns(), GetParam().runs ? 2u : 1u);
    // executions() counts the three opens, whether or not each one reached SQLite.
    EXPECT_EQ(statement.executions(), 3u) << "every open counts as asked";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, QueryResultMemoTest,
    testing::Values(
        Change{"Nothing", [](const TempDir&) {}, false},
        Change{"InsertElsewhere",
               [](const TempDir& d) { ExecSql(d / "Almazi.db", "INSERT INTO ALMAZI VALUES (9, 'x', 1900)"); }, true},
        Change{"UpdateElsewhere",
               [](const TempDir& d) { ExecSql(d / "Almazi.db", "UPDATE ALMAZI SET YEAR_1 = 1999 WHERE ID = 2"); },
               true},
        // The file's size and time as they were (touch -r): only the data version tells.
        Change{"UpdateElsewhereWithTimeAndSizePutBack",
               [](const TempDir& d) {
                 const fs::path file = d / "Almazi.db";
                 const auto time = fs::last_write_time(file);
                 const auto size = fs::file_size(file);
                 ExecSql(file, "UPDATE ALMAZI SET YEAR_1 = 1999 WHERE ID = 2");
                 fs::last_write_time(file, time);
                 // This ASSERT guards the premise: if the update changed the file's size, the case
                 // would no longer hide the change from size and time.
                 ASSERT_EQ(fs::file_size(file), size);
               },
               true},
        Change{"DeleteElsewhere", [](const TempDir& d) { ExecSql(d / "Almazi.db", "DELETE FROM ALMAZI WHERE ID = 1"); },
               true},
        Change{"OurPostThatMatchesNothing", [](const TempDir& d) { InsertThroughTheEngine(d, "1600"); }, true, false},
        Change{"OurPostThatMatches", [](const TempDir& d) { InsertThroughTheEngine(d, "1900"); }, true, false},
        Change{"ColumnAdded",
               [](const TempDir& d) {
                 ExecSql(d / "Almazi.db",
                         "ALTER TABLE ALMAZI ADD COLUMN NOTE TEXT DEFAULT 'n';"
                         "UPDATE ALMAZI SET YEAR_1 = 1900 WHERE ID = 3");
               },
               true},
        Change{"FileReplaced",
               [](const TempDir& d) {
                 // The new file is written under another name and renamed over the old one, so the
                 // path now names a different file in which ID 2 matches.
                 WriteAlmazi(d / "new.tmp", {"1700", "1900", "1810"});
                 fs::rename(d / "new.tmp", d / "Almazi.db");
               },
               true},
        Change{"FileCopiedOverInPlace",
               [](const TempDir& d) {
                 // Same inode, same size, and a fresh file's change counter: only the time tells.
                 WriteAlmazi(d / "new.tmp", {"1700", "1800", "1910"});
                 // The copy puts 1910 in ID 3, so the remembered empty answer would be wrong.
                 fs::copy_file(d / "new.tmp", d / "Almazi.db", fs::copy_options::overwrite_existing);
               },
               true}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST(QueryResultMemo, StatementsWhoseAnswerCanChangeByItselfAlwaysRun) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900"});
  for (const char* sql :
       {"select random() from ALMAZI", "select date('now'), * from ALMAZI", "select changes(), * from ALMAZI"}) {
    SCOPED_TRACE(sql);
    QueryStatement statement(Database::atFolder(dir.path()), sql);
    statement.open();
    statement.open();
    EXPECT_EQ(statement.statementRuns(), 2u);
  }
  QueryStatement plain(Database::atFolder(dir.path()), "select upper(NAME), abs(YEAR_1) from ALMAZI");
  plain.open();
  plain.open();
  // upper and abs depend only on their arguments, so the second open is answered from memory.
  EXPECT_EQ(plain.statementRuns(), 1u) << "built-ins of the arguments alone do not stop the memory";
}

TEST(QueryResultMemo, ARemovedFileIsReportedNotRemembered) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900"});
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  ASSERT_TRUE(FirstRow(statement).has_value());
  fs::remove(dir / "Almazi.db");
  // Two attempts in a row: the second shows that the failure itself is not remembered either.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      statement.open();
      ADD_FAILURE() << "the result of a removed file was given";
    } catch (const engine::EngineError& e) {
      EXPECT_EQ(e.code(), engine::kErrNoSuchTable) << e.text();
    }
  }
  EXPECT_FALSE(fs::exists(dir / "Almazi.db")) << "no empty file is made in its place";
  WriteAlmazi(dir / "Almazi.db", {"1950"});
  // A new file at the same path, holding 1950, gives the fresh answer.
  EXPECT_EQ(FirstRow(statement), FreshRun(dir));
}
