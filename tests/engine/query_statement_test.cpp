// QueryStatement: table names resolved to the folder's files, one-row results, runs that leave
// no statement stepped.
#include "engine/query_statement.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "support/almazi_table.h"

using engine::Database;
using engine::EngineError;
using engine::QueryStatement;
using testing_support::ExecSql;
using testing_support::TempDir;
using testing_support::WriteAlmazi;

namespace {

constexpr const char* kQuery = "Select * from ALMAZI where YEAR_1>1850";

// The values of the result's one row, or nothing when the result is empty.
std::optional<engine::Row> FirstRow(QueryStatement& statement) {
  // Up to ten records are asked for, but every query in these tests is to give at most one.
  std::unique_ptr<engine::Cursor> cursor = statement.open();
  std::vector<engine::Record> records = cursor->first(10);
  EXPECT_LE(records.size(), 1u);
  if (records.empty()) {
    return std::nullopt;
  }
  return records[0].values;
}

// Runs `f`, which must throw EngineError, and returns it.
template <typename F>
EngineError Raised(F&& f) {
  try {
    f();
  } catch (const EngineError& e) {
    return e;
  }
  // A kErrNone error is returned so that callers can still read code() and text() after the
  // failure has been recorded.
  ADD_FAILURE() << "no EngineError";
  return EngineError(engine::kErrNone, "");
}

// True when another connection, allowed no wait at all, can write to the file.
bool WritableWithoutWaiting(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // With no busy timeout, any lock held on the file makes the insert fail at once instead of
  // waiting.
  sqlite3_busy_timeout(db, 0);
  // Each successful check leaves a row in the table; its year of 1 never matches kQuery.
  const int rc = sqlite3_exec(db, "INSERT INTO ALMAZI (NAME, YEAR_1) VALUES ('w', 1)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc == SQLITE_OK;
}

}  // namespace

TEST(QueryStatement, ResolvesTableNamesToFilesWithoutCase) {
  struct Case {
    const char* fileName;
    std::string sql;
  };
  // The file name's case differs from the table name's, and the table is named in lower case and
  // in double quotes; each is to find Almazi.db.
  const std::vector<Case> cases = {
      {"Almazi.db", kQuery},
      {"almazi.DB", kQuery},
      {"Almazi.db", "select * from almazi where year_1>1850"},
      {"Almazi.db", R"(Select * from "Almazi" where YEAR_1>1850)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fileName) + ": " + c.sql);
    TempDir dir;
    WriteAlmazi(dir / c.fileName, {"1800", "1900", "2000"});
    QueryStatement statement(Database::atFolder(dir.path()), c.sql);
    // With 1800, 1900 and 2000, the first match is ID 2.
    EXPECT_EQ(FirstRow(statement), (engine::Row{std::int64_t{2}, std::string("N2"), std::int64_t{1900}}));
    EXPECT_EQ(statement.sql(), c.sql);
  }
}

TEST(QueryStatement, ResultHasTheDeclaredFieldsAndIsReadOnly) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900"});
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  std::unique_ptr<engine::Cursor> cursor = statement.open();

  const std::vector<engine::FieldDef>& fields = cursor->fields();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].name, "ID");
  EXPECT_EQ(fields[0].kind, engine::FieldKind::Integer);
  EXPECT_EQ(fields[1].name, "NAME");
  EXPECT_EQ(fields[1].kind, engine::FieldKind::String);
  // The size comes from the declared VARCHAR(30).
  EXPECT_EQ(fields[1].size, 30);
  EXPECT_EQ(fields[2].name, "YEAR_1");

  EXPECT_FALSE(cursor->canModify());
  EXPECT_FALSE(cursor->numbersRecords());
  // A result that does not number its records reports -1.
  EXPECT_EQ(cursor->recordCount(), -1) << "not numbered";
  const std::vector<engine::Record> first = cursor->first(5);
  ASSERT_EQ(first.size(), 1u);
  // With a single record, last() finds it, and after() and before() it find nothing.
  EXPECT_EQ(cursor->last(5).size(), 1u);
  EXPECT_TRUE(cursor->after(first[0], 5).empty());
  EXPECT_TRUE(cursor->before(first[0], 5).empty());
  EXPECT_EQ(cursor->read(first[0].key)->values, first[0].values);

  // Locking, inserting, updating and removing all fail on the query's result with kErrReadOnly.
  const std::vector<std::function<void()>> changes = {
      [&] { cursor->lock(first[0].key); },
      [&] { cursor->insert(first[0].values); },
      [&] { cursor->update(first[0], first[0].values); },
      [&] { cursor->remove(first[0]); },
  };
  for (const auto& change : changes) {
    EXPECT_EQ(Raised(change).code(), engine::kErrReadOnly);
  }
}

TEST(QueryStatement, ComparesTheYearAsANumberAndMayFindNothing) {
  TempDir dir;
  // As text, "900" and "18500" would sort the other way round against "1850".
  WriteAlmazi(dir / "Almazi.db", {"NULL", "900", "1850", "18500"});
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  // Only 18500 exceeds 1850 as a number; NULL, 900 and 1850 do not.
  EXPECT_EQ(FirstRow(statement), (engine::Row{std::int64_t{4}, std::string("N4"), std::int64_t{18500}}));

  // The delete goes through another connection, and the next open sees the table with no match.
  ExecSql(dir / "Almazi.db", "DELETE FROM ALMAZI WHERE YEAR_1 > 1850");
  std::unique_ptr<engine::Cursor> empty = statement.open();
  EXPECT_EQ(empty->fields().size(), 3u) << "an empty result still has its fields";
  EXPECT_TRUE(empty->first(1).empty());
}

// Declared as a string, the year still compares as a number: text that reads as a number as
// that number, any other text as not greater. The statement's text stays as given.
TEST(QueryStatement, ComparesAYearDeclaredAsAStringAsANumber) {
  struct Case {
    std::vector<const char*> years;
    int firstMatch;  // the ID of the first row found, 0 for none
  } cases[] = {
      {{"'900'", "'unknown'", "'1850'", "' 1851 '"}, 4},
      {{"'900'", "'abc'", "'18500'"}, 3},
      {{"'1850.5'"}, 1},
      {{"'900'", "'1850'", "NULL", "''", "'x1900'"}, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // YEAR_1 is declared VARCHAR(6), which the size check at the end expects back as 6.
    std::string sql = "CREATE TABLE ALMAZI (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 VARCHAR(6));";
    for (size_t i = 0; i < c.years.size(); ++i) {
      sql += "INSERT INTO ALMAZI VALUES (" + std::to_string(i + 1) + ", 'N', " + c.years[i] + ");";
    }
    ExecSql(dir / "Almazi.db", sql);
    QueryStatement statement(Database::atFolder(dir.path()), kQuery);
    EXPECT_EQ(statement.sql(), kQuery);
    const std::optional<engine::Row> row = FirstRow(statement);
    // 0 stands for no row found.
    EXPECT_EQ(row ? std::get<std::int64_t>((*row)[0]) : 0, c.firstMatch) << c.years[0];
    if (row) {
      EXPECT_TRUE(std::holds_alternative<std::string>((*row)[2])) << "the value comes as stored";
    }
    const std::vector<engine::FieldDef> fields = statement.open()->fields();
    EXPECT_EQ(fields[1].size, 30);
    EXPECT_EQ(fields[2].size, 6);
  }
}

TEST(QueryStatement, FailsToPrepareForAMissingTableOrColumn) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;
    int code;
    std::vector<std::string> inText;
  };
  const std::vector<Case> cases = {
      {"no file", [](const TempDir&) {}, engine::kErrNoSuchTable, {"ALMAZI"}},
      {"file without that table",
       [](const TempDir& d) { ExecSql(d / "Almazi.db", "CREATE TABLE OTHER (ID INTEGER)"); },
       engine::kErrNoSuchTable,
       {"ALMAZI", "Almazi.db"}},
      {"a directory of that name",
       [](const TempDir& d) { std::filesystem::create_directory(d / "Almazi.db"); },
       engine::kErrNoSuchTable,
       {"ALMAZI"}},
      {"no YEAR_1",
       [](const TempDir& d) { ExecSql(d / "Almazi.db", "CREATE TABLE ALMAZI (ID INTEGER PRIMARY KEY, NAME TEXT)"); },
       engine::kErrSql,
       {"The database engine could not carry out the request.\n", "\nno such column: YEAR_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir);
    // The error is expected from building the statement, before any open.
    const EngineError e = Raised([&] { QueryStatement(Database::atFolder(dir.path()), kQuery); });
    EXPECT_EQ(e.code(), c.code);
    for (const std::string& part : c.inText) {
      EXPECT_NE(e.text().find(part), std::string::npos) << e.text();
    }
    if (c.code == engine::kErrNoSuchTable) {
      // A missing table's message names the folder that was searched.
      EXPECT_NE(e.text().find(dir.path().string()), std::string::npos) << "names the folder: " << e.text();
    }
  }
}

TEST(QueryStatement, AttachesEachTableOfAJoinOnce) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900", "2000"});
  ExecSql(dir / "Names.db",
          "CREATE TABLE NAMES (ID INTEGER PRIMARY KEY, LABEL TEXT); INSERT INTO NAMES VALUES (2, 'two')");
  QueryStatement statement(Database::atFolder(dir.path()),
                           "select a.YEAR_1, n.LABEL from ALMAZI a join names n on n.ID = a.ID");
  // Tables are listed once each, in the order and case the statement writes them, even though the
  // file is Names.db.
  EXPECT_EQ(statement.attachedTables(), (std::vector<std::string>{"ALMAZI", "names"}));
  for (int run = 0; run < 3; ++run) {
    // ID 2 (2000) is the only ID in both tables, so each of the three runs gives 2000 with "two".
    EXPECT_EQ(FirstRow(statement), (engine::Row{std::int64_t{2000}, std::string("two")}));
  }
  EXPECT_EQ(statement.attachedTables().size(), 2u) << "runs attach nothing more";
  EXPECT_EQ(statement.executions(), 3u);
}

TEST(QueryStatement, RunsLeaveNoReadOpenAndCountThemselves) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900", "1950", "2000"});
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  // Building the statement prepares it but counts no execution.
  EXPECT_EQ(statement.executions(), 0u) << "preparing runs nothing";

  std::unique_ptr<engine::Cursor> result = statement.open();
  // The cursor is still alive here, yet another connection can write at once.
  EXPECT_TRUE(WritableWithoutWaiting(dir / "Almazi.db")) << "the open result holds no lock on the file";
  statement.execute();
  EXPECT_TRUE(WritableWithoutWaiting(dir / "Almazi.db"));
  EXPECT_EQ(statement.executions(), 2u);

  // A run that fails still counts and leaves the statement usable once the cause is gone.
  ExecSql(dir / "Almazi.db", "ALTER TABLE ALMAZI RENAME COLUMN YEAR_1 TO Y");
  EXPECT_EQ(Raised([&] { statement.open(); }).code(), engine::kErrSql);
  EXPECT_EQ(statement.executions(), 3u);
  ExecSql(dir / "Almazi.db", "ALTER TABLE ALMAZI RENAME COLUMN Y TO YEAR_1");
  // The rows added by the write checks have year 1, so the first match is still ID 1.
  EXPECT_EQ(FirstRow(statement), (engine::Row{std::int64_t{1}, std::string("N1"), std::int64_t{1900}}));
}

TEST(QueryStatement, TheResultFollowsAChangeOfTheTableMadeElsewhere) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900"});
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  EXPECT_EQ(statement.open()->fields().size(), 3u);
  // The column is added through another connection after the first open.
  ExecSql(dir / "Almazi.db", "ALTER TABLE ALMAZI ADD COLUMN NOTE VARCHAR(5) DEFAULT 'n'");
  std::unique_ptr<engine::Cursor> cursor = statement.open();
  ASSERT_EQ(cursor->fields().size(), 4u);
  EXPECT_EQ(cursor->fields()[3].name, "NOTE");
  EXPECT_EQ(cursor->fields()[3].size, 5);
  // The existing row takes the new column's default.
  EXPECT_EQ(cursor->first(1).at(0).values.at(3), engine::Value(std::string("n")));
}

TEST(QueryStatement, ExecuteRunsACommandThatOpenRefuses) {
  TempDir dir;
  WriteAlmazi(dir / "Almazi.db", {"1900", "1700"});
  // An update has no result, so open refuses it.
  QueryStatement statement(Database::atFolder(dir.path()), "update Almazi set NAME = 'old' where YEAR_1 > 1850");
  EXPECT_EQ(Raised([&] { statement.open(); }).code(), engine::kErrSql);
  EXPECT_EQ(testing_support::QueryText(dir / "Almazi.db", "select NAME from ALMAZI where ID = 1"), "N1")
      << "open does not run a statement without a result";
  statement.execute();
  // Only ID 1 (1900) matches, so ID 2 (1700) keeps its name N2.
  EXPECT_EQ(testing_support::QueryText(dir / "Almazi.db", "select group_concat(NAME) from ALMAZI"), "old,N2");
}

// A table stored as UTF-16 is read like any other; a second table of another encoding is
// refused with a sentence that says so.
TEST(QueryStatement, ReadsUtf16TablesAndRefusesMixedEncodings) {
  TempDir dir;
  // The table stores its text as UTF-16LE; both the statement and a table cursor are to return the
  // name as the same std::string.
  ExecSql(dir / "Almazi.db",
          "PRAGMA encoding = 'UTF-16le'; CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INT);"
          "INSERT INTO ALMAZI VALUES (1, 'Алмаз', 1900)");
  WriteAlmazi(dir / "Plain.db", {"1900"});
  // The table is renamed to match its file, Plain.db.
  ExecSql(dir / "Plain.db", "ALTER TABLE ALMAZI RENAME TO Plain");
  QueryStatement statement(Database::atFolder(dir.path()), kQuery);
  EXPECT_EQ(FirstRow(statement), (engine::Row{std::int64_t{1}, std::string("Алмаз"), std::int64_t{1900}}));
  EXPECT_EQ(Database::atFolder(dir.path()).openTable("Almazi.db")->first(1).front().values[1],
            engine::Value{std::string("Алмаз")});

  // Putting tables of two encodings in one query fails while the statement is being built.
  const EngineError e = Raised([&] { QueryStatement(Database::atFolder(dir.path()), "SELECT * FROM ALMAZI, Plain"); });
  EXPECT_NE(e.text().find("Table Plain stores its text as UTF-8, unlike the other tables of this query"),
            std::string::npos)
      << e.text();
}
