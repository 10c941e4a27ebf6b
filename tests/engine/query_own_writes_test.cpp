// The query's answer after our own posts, brought up to date from the rows written, against a
// run of the statement on a connection that never saw the file before.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "engine/database.h"
#include "engine/query_statement.h"
#include "engine/sqlite/simple_select.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

using engine::Cursor;
using engine::Database;
using engine::QueryStatement;
using engine::Row;
using engine::Value;
using testing_support::ExecSql;
using testing_support::TempDir;

namespace {

constexpr const char* kQuery = "Select * from ALMAZI where YEAR_1>1850";

// Each call opens the statement anew and takes at most one record, so every call is a fresh ask
// that the run counters below can see; an empty result gives nullopt.
std::optional<Row> FirstRow(QueryStatement& statement) {
  std::vector<engine::Record> records = statement.open()->first(1);
  return records.empty() ? std::nullopt : std::optional<Row>(records[0].values);
}

// ALMAZI(ID, NAME, YEAR_1) with YEAR_1 of the given type, one record per value (SQL literals).
void WriteTable(const std::filesystem::path& file, const std::string& yearType, const std::vector<std::string>& years) {
  // The whole table is written in one transaction. IDs run from 1 with names N1, N2 and so on, and
  // each year is pasted in as a SQL literal, so "'1850'" goes in as text and "NULL" as a null. For
  // example, {"1800", "1900"} gives (1, 'N1', 1800) and (2, 'N2', 1900).
  std::string sql = "BEGIN; CREATE TABLE ALMAZI (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 " + yearType + ");";
  for (size_t i = 0; i < years.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sql += "INSERT INTO ALMAZI VALUES (" + n + ", 'N" + n + "', " + years[i] + ");";
  }
  ExecSql(file, sql + "COMMIT;");
}

// Value{} with no argument is the null value that the cases use for a missing year or an ID left
// unset.
Value Int(std::int64_t v) { return Value{v}; }
Value Text(const char* s) { return Value{std::string(s)}; }

// Our table connection's changes, as the dataset makes them.
struct Own {
  Cursor& table;
  // The key is a one-value row holding the ID. The optional is dereferenced without a check, so
  // the ID must exist.
  engine::Record At(std::int64_t id) { return *table.read({Int(id)}); }
  // The current record is read first because update takes the old record along with the new
  // values. Column 0 is ID, 1 is NAME and 2 is YEAR_1, so Set on column 0 changes the key.
  void Set(std::int64_t id, std::size_t column, Value v) {
    engine::Record r = At(id);
    Row values = r.values;
    values[column] = std::move(v);
    table.update(r, values);
  }
  void Year(std::int64_t id, Value v) { Set(id, 2, std::move(v)); }
  // The ID goes in as given; the cases pass a null Value where no particular key is wanted. The
  // name is always "new".
  void Insert(Value id, Value year) { table.insert({std::move(id), Text("new"), std::move(year)}); }
  void Remove(std::int64_t id) { table.remove(At(id)); }
};

// A case's change gets the file's path as well, so it can also commit through a connection outside
// the engine.
struct Case {
  const char* name;
  const char* yearType;
  std::vector<std::string> years;
  std::function<void(Own&, const std::filesystem::path&)> change;
  bool fromRows;  // told from the rows written, without running the statement
  const char* sql = kQuery;
  // The two flags set the expected counts: fromRows means no second run and one own-write update,
  // and !ofOneRow means one more run after the later post.
  bool ofOneRow = true;  // the statement's answer for a row depends on that row alone
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// With kQuery, IDs 2 (1900) and 4 (2000) match in kSome. kNone has no match because 1850 is not
// greater than 1850. No row of kTexts matches, since '1850' is not greater, 'unknown' and NULL
// never are, and '900' is below.
const std::vector<std::string> kSome = {"1800", "1900", "1850", "2000", "1700"};  // the first match: ID 2
const std::vector<std::string> kNone = {"1800", "1700", "1850"};
const std::vector<std::string> kTexts = {"'1800'", "'900'", "'unknown'", "'1850'", "NULL"};

class QueryOwnWritesTest : public testing::TestWithParam<Case> {};

TEST_P(QueryOwnWritesTest, EqualsAFullRun) {
  const Case& c = GetParam();
  // Each case is checked twice, once per journal mode. WAL is switched on after the table is
  // written and before the engine opens the file.
  for (const bool wal : {false, true}) {
    SCOPED_TRACE(wal ? "WAL file" : "rollback-journal file");
    TempDir dir;
    const auto file = dir.path() / "Almazi.db";
    WriteTable(file, c.yearType, c.years);
    if (wal) {
      ExecSql(file, "PRAGMA journal_mode=WAL");
    }
    const Database database = Database::atFolder(dir.path());
    // The table cursor is opened before the statement's first run, so the posts come from a writer
    // the database already holds.
    std::unique_ptr<Cursor> table = database.openTable("Almazi.db");
    QueryStatement statement(database, c.sql);
    // This is the first run that every later count is measured from: statementRuns() is 1 here.
    FirstRow(statement);
    Own own{*table};
    c.change(own, file);
    // The expected answer comes from a new statement of the same text, asked only after the
    // change.
    QueryStatement fresh(database, c.sql);
    const std::optional<Row> expected = FirstRow(fresh);
    EXPECT_EQ(FirstRow(statement), expected);
    // A case told from the rows must not run the statement again and must count exactly one
    // own-write update; any other case runs once more and counts none.
    EXPECT_EQ(statement.statementRuns(), c.fromRows ? 1u : 2u);
    EXPECT_EQ(statement.ownWriteUpdates(), c.fromRows ? 1u : 0u);
    // Then another post, answered from the rows again, and a move with nothing changed.
    own.Insert(Value{}, Int(1600));
    EXPECT_EQ(FirstRow(statement), FirstRow(fresh));
    EXPECT_EQ(FirstRow(statement), FirstRow(fresh));
    // For example, TheFirstLeaves expects 2 runs (2 + 0) while Ordered expects 3 (2 + 1). The
    // reads of fresh count only on fresh.
    EXPECT_EQ(statement.statementRuns(), (c.fromRows ? 1u : 2u) + (c.ofOneRow ? 0u : 1u))
        << "a second post is told from its row too";
  }
}

// Each case's name becomes its test name through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(
    Changes, QueryOwnWritesTest,
    testing::Values(
        Case{"NoMatchStaysEmpty", "INTEGER", kNone, [](Own& o, auto&) { o.Set(1, 1, Text("renamed")); }, true},
        Case{"NoMatchInsertStillNone", "INTEGER", kNone, [](Own& o, auto&) { o.Insert(Value{}, Int(1850)); }, true},
        Case{"EntersAnEmptyAnswer", "INTEGER", kNone, [](Own& o, auto&) { o.Year(3, Int(1851)); }, true},
        Case{"EntersBeforeTheFirst", "INTEGER", kSome, [](Own& o, auto&) { o.Year(1, Int(1999)); }, true},
        Case{"EntersAfterTheFirst", "INTEGER", kSome, [](Own& o, auto&) { o.Year(3, Int(1860)); }, true},
        Case{"TheFirstChangesAndStays", "INTEGER", kSome, [](Own& o, auto&) { o.Set(2, 1, Text("renamed")); }, true},
        Case{"TheFirstLeaves", "INTEGER", kSome, [](Own& o, auto&) { o.Year(2, Int(1000)); }, false},
        Case{"TheFirstBecomesNull", "INTEGER", kSome, [](Own& o, auto&) { o.Year(2, Value{}); }, false},
        Case{"ANullDoesNotMatch", "INTEGER", kNone, [](Own& o, auto&) { o.Insert(Int(0), Value{}); }, true},
        Case{"TheFirstDeleted", "INTEGER", kSome, [](Own& o, auto&) { o.Remove(2); }, false},
        Case{"AnotherDeleted", "INTEGER", kSome, [](Own& o, auto&) { o.Remove(4); }, true},
        Case{"InsertedBeforeTheFirst", "INTEGER", kSome, [](Own& o, auto&) { o.Insert(Int(0), Int(1851)); }, true},
        Case{"InsertedAtTheEnd", "INTEGER", kSome, [](Own& o, auto&) { o.Insert(Value{}, Int(3000)); }, true},
        Case{"TheFirstMovesBehindAnother", "INTEGER", kSome, [](Own& o, auto&) { o.Set(2, 0, Int(10)); }, false},
        Case{"AnotherMovesBeforeTheFirst", "INTEGER", kSome, [](Own& o, auto&) { o.Set(4, 0, Int(0)); }, true},
        Case{"MovesAndLeavesElsewhere", "INTEGER", kSome, [](Own& o, auto&) { o.Set(5, 0, Int(-5)); }, true},
        Case{"SeveralPostsBetweenRuns", "INTEGER", kNone,
             [](Own& o, auto&) {
               // On kNone this makes ID 2 the only match. ID 0 then enters ahead of it as a match
               // and is removed again, so the expected first row is ID 2 with 1990, and all three
               // posts are to be told from the rows.
               o.Year(2, Int(1990));
               o.Insert(Int(0), Int(1851));
               o.Remove(0);
             },
             true},
        Case{"TextThatReadsAsANumberEnters", "VARCHAR(10)", kTexts, [](Own& o, auto&) { o.Year(3, Text("1900")); },
             true},
        Case{"TextBelowAsANumberStaysOut", "VARCHAR(10)", kTexts, [](Own& o, auto&) { o.Year(1, Text("900")); },
             true},
        Case{"TextThatIsNoNumberStaysOut", "VARCHAR(10)", kTexts, [](Own& o, auto&) { o.Year(5, Text("unknown")); },
             true},
        Case{"ANumberInATextColumnEnters", "VARCHAR(10)", kTexts, [](Own& o, auto&) { o.Year(4, Int(1851)); }, true},
        // Another program's commit beside ours: only a run can tell what it changed.
        Case{"AnotherProgramCommittedToo", "INTEGER", kNone,
             [](Own& o, const std::filesystem::path& f) {
               // Our post changes only a name, but the outside update makes ID 3 match. Here and
               // in the next case, with the order reversed, a full run is expected.
               o.Set(1, 1, Text("renamed"));
               ExecSql(f, "UPDATE ALMAZI SET YEAR_1 = 1999 WHERE ID = 3");
             },
             false},
        Case{"AnotherProgramCommittedFirst", "INTEGER", kNone,
             [](Own& o, const std::filesystem::path& f) {
               ExecSql(f, "UPDATE ALMAZI SET YEAR_1 = 1999 WHERE ID = 3");
               o.Set(1, 1, Text("renamed"));
             },
             false},
        // Statements of other shapes run in full.
        Case{"QualifiedAndCombined", "INTEGER", kSome, [](Own& o, auto&) { o.Year(1, Int(1999)); }, true,
             "SELECT * FROM ALMAZI a WHERE a.YEAR_1 > 1850 AND (NAME LIKE 'N%' OR NAME IS NULL) -- note"},
        Case{"ARangeOfKeys", "INTEGER", kSome, [](Own& o, auto&) { o.Year(3, Int(1999)); }, true,
             "select * from ALMAZI where ID >= 3 and YEAR_1 between 1851 and 2100"},
        Case{"Ordered", "INTEGER", kSome, [](Own& o, auto&) { o.Year(5, Int(1999)); }, false,
             "Select * from ALMAZI where YEAR_1>1850 order by YEAR_1 desc", false},
        Case{"SomeColumns", "INTEGER", kSome, [](Own& o, auto&) { o.Year(1, Int(1999)); }, false,
             "Select NAME from ALMAZI where YEAR_1>1850", false},
        Case{"ASubquery", "INTEGER", kSome, [](Own& o, auto&) { o.Year(1, Int(1999)); }, false,
             "Select * from ALMAZI where YEAR_1>(select min(YEAR_1) from ALMAZI)", false},
        Case{"ALimit", "INTEGER", kSome, [](Own& o, auto&) { o.Year(1, Int(1999)); }, false,
             "Select * from ALMAZI where YEAR_1>1850 limit 1 offset 1", false},
        Case{"AList", "INTEGER", kSome,
             [](Own& o, auto&) { o.Year(1, Int(1999)); }, false,
             "Select * from ALMAZI where YEAR_1>1850 and +ID>0 and YEAR_1 in (1900, 1999, 2000)", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A table read through an index on YEAR_1 comes in that index's order: run in full.
TEST(QueryOwnWrites, AStatementReadThroughAnIndexRunsInFull) {
  TempDir dir;
  const auto file = dir.path() / "Almazi.db";
  // Of kSome's years only 2000 (ID 4) exceeds 1950 at first.
  WriteTable(file, "INTEGER", kSome);
  ExecSql(file, "CREATE INDEX BY_YEAR ON ALMAZI (YEAR_1)");
  const Database database = Database::atFolder(dir.path());
  std::unique_ptr<Cursor> table = database.openTable("Almazi.db");
  QueryStatement statement(database, "Select * from ALMAZI where YEAR_1>1950");
  FirstRow(statement);
  Own own{*table};
  // ID 1 with 1960 becomes a second match. Even so, the statement is expected to take no own-write
  // update here.
  own.Year(1, Int(1960));
  // sql() returns the statement's text as given, so fresh runs exactly the same statement.
  QueryStatement fresh(database, statement.sql());
  EXPECT_EQ(FirstRow(statement), FirstRow(fresh));
  EXPECT_EQ(statement.ownWriteUpdates(), 0u);
}

// Random posts of every kind, each followed by the query's re-run: always a full run's answer.
TEST(QueryOwnWrites, RandomPostsGiveAFullRunsAnswerEveryTime) {
  for (const char* yearType : {"INTEGER", "VARCHAR(10)"}) {
    SCOPED_TRACE(yearType);
    TempDir dir;
    // The years mix integers, quoted text, a null and a non-number, so both column types meet
    // every kind of value.
    WriteTable(dir.path() / "Almazi.db", yearType, {"1800", "1900", "'1851'", "NULL", "'x'", "2000", "1700"});
    const Database database = Database::atFolder(dir.path());
    std::unique_ptr<Cursor> table = database.openTable("Almazi.db");
    QueryStatement statement(database, kQuery);
    FirstRow(statement);
    Own own{*table};
    // A fixed seed makes the 150 posts the same on every run. pick(n) gives 0 to n - 1 by modulo.
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The candidates include the boundary 1850 and 1851, a null, texts that do and do not read as
    // numbers, and the real 1851.0.
    const std::vector<Value> years = {Int(1700), Int(1850), Int(1851), Int(1999), Value{},     Text("1900"),
                                      Text("900"), Text("unknown"), Text("1850.5"), Value{1851.0}};
    for (int step = 0; step < 150; ++step) {
      // The current records supply an existing ID to work on. On an empty table the ID is 0 and
      // the kind is forced to an insert, since there is nothing to update or remove.
      const std::vector<engine::Record> all = table->first(1000);
      const std::int64_t id = all.empty() ? 0 : std::get<std::int64_t>(all[pick(static_cast<int>(all.size()))].key[0]);
      const Value year = years[static_cast<size_t>(pick(static_cast<int>(years.size())))];
      const int kind = all.empty() ? 0 : pick(4);
      SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind) + " id " + std::to_string(id));
      // Half the time the key is drawn from -10 to 49, so it can land before or among the existing
      // IDs; otherwise it is the chosen ID plus 100, after them.
      const std::int64_t freeKey = pick(2) == 0 ? pick(60) - 10 : id + 100;  // earlier or later
      const bool taken = table->read({Int(freeKey)}).has_value();
      if (kind == 0) {
        // The key is left null when the drawn key is already taken, so an insert never repeats a
        // key.
        own.Insert(pick(2) == 0 || taken ? Value{} : Int(freeKey), year);
      } else if (kind == 1) {
        own.Year(id, year);
      } else if (kind == 2 && !taken) {
        own.Set(id, 0, Int(freeKey));  // a key change
      } else {
        own.Remove(id);
      }
      QueryStatement fresh(database, kQuery);
      // ASSERT stops at the first step whose answer differs, and the trace names that step, its
      // kind and its ID.
      ASSERT_EQ(FirstRow(statement), FirstRow(fresh));
    }
    // That is more than half of the 150 steps.
    EXPECT_GT(statement.ownWriteUpdates(), 75u) << "most posts are told from their record";
  }
}

// Two writers on the file in this process: neither's commits can be told from the other's.
TEST(QueryOwnWrites, TwoWritersOnTheFileRunTheStatement) {
  TempDir dir;
  WriteTable(dir.path() / "Almazi.db", "INTEGER", kNone);
  const Database database = Database::atFolder(dir.path());
  std::unique_ptr<Cursor> first = database.openTable("Almazi.db");
  // Both cursors come from the same Database, so the file has two writers inside this process.
  std::unique_ptr<Cursor> second = database.openTable("Almazi.db");
  QueryStatement statement(database, kQuery);
  FirstRow(statement);
  Own{*first}.Set(1, 1, Text("renamed"));
  Own{*second}.Year(2, Int(1999));
  EXPECT_EQ(FirstRow(statement), FirstRow(*std::make_unique<QueryStatement>(database, kQuery)));
  // No post is to be told from its row once two writers share the file.
  EXPECT_EQ(statement.ownWriteUpdates(), 0u);
}

// Only a condition on the row alone is recognised; anything else leaves the statement to run.
TEST(QueryOwnWrites, RecognisesOnlyConditionsOnTheRowAlone) {
  struct Shape {
    const char* sql;
    // A table of nullopt means simpleSelect must find nothing in that text.
    std::optional<std::string> table, alias, condition;  // no table: not recognised
  };
  // Accepted shapes take the table name as the alias when none is given, unquote "..." and [...]
  // names, and drop a trailing ';' and any comment from the condition; with no WHERE the condition
  // is empty. Refused shapes include parameters, IN lists, subqueries, CASE, COLLATE, rowid and
  // the name passed as the second argument, unbalanced or unterminated text, a second statement,
  // an empty WHERE, a schema prefix, several tables, joins, ORDER BY, LIMIT, DISTINCT and column
  // lists.
  const std::vector<Shape> shapes = {
      {"Select * from ALMAZI where YEAR_1>1850", "ALMAZI", "ALMAZI", "YEAR_1>1850"},
      {"SELECT ALL * FROM \"Al mazi\" AS a WHERE a.\"YEAR_1\" >= 1850 ; ", "Al mazi", "a", "a.\"YEAR_1\" >= 1850"},
      {"select * from [ALMAZI] x where NAME = 'it''s' -- a note", "ALMAZI", "x", "NAME = 'it''s'"},
      {"select * from ALMAZI /* all */", "ALMAZI", "ALMAZI", ""},
      {"select * from ALMAZI where YEAR_1 between 1 and 2 or NAME is not null and not (ID < 0)", "ALMAZI", "ALMAZI",
       "YEAR_1 between 1 and 2 or NAME is not null and not (ID < 0)"},
      {"select * from ALMAZI where replace(NAME, 'a', 'b') like 'N%'", "ALMAZI", "ALMAZI",
       "replace(NAME, 'a', 'b') like 'N%'"},
      {"select * from ALMAZI where YEAR_1 > ?", {}, {}, {}},
      {"select * from ALMAZI where YEAR_1 > :year", {}, {}, {}},
      {"select * from ALMAZI where YEAR_1 in (1900, 2000)", {}, {}, {}},
      {"select * from ALMAZI where exists (select 1)", {}, {}, {}},
      {"select * from ALMAZI where case when ID > 1 then 1 end", {}, {}, {}},
      {"select * from ALMAZI where NAME collate nocase = 'x'", {}, {}, {}},
      {"select * from ALMAZI where rowid > 3", {}, {}, {}},
      {"select * from ALMAZI where \"almazi$rowid\" > 3", {}, {}, {}},
      {"select * from ALMAZI where (ID > 1", {}, {}, {}},
      {"select * from ALMAZI where ID > 1; select 1", {}, {}, {}},
      {"select * from ALMAZI where", {}, {}, {}},
      {"select * from main.ALMAZI", {}, {}, {}},
      {"select * from ALMAZI, OTHER", {}, {}, {}},
      {"select * from ALMAZI join OTHER", {}, {}, {}},
      {"select * from ALMAZI order by ID", {}, {}, {}},
      {"select * from ALMAZI where ID > 1 limit 5", {}, {}, {}},
      {"select distinct * from ALMAZI", {}, {}, {}},
      {"select NAME from ALMAZI", {}, {}, {}},
      {"select * from ALMAZI where NAME = 'open", {}, {}, {}},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.sql);
    // The second argument is a column name; a condition that mentions it, as the quoted
    // "almazi$rowid" shape shows, is expected to be refused.
    const std::optional<engine::SimpleSelect> found = engine::simpleSelect(s.sql, "almazi$rowid");
    // ASSERT comes first so that the optionals are dereferenced only when both sides agree that a
    // shape was found.
    ASSERT_EQ(found.has_value(), s.table.has_value());
    if (found) {
      EXPECT_EQ(found->table, *s.table);
      EXPECT_EQ(found->alias, *s.alias);
      EXPECT_EQ(found->condition, *s.condition);
    }
  }
}

}  // namespace
