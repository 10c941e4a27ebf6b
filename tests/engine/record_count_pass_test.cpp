// The background count and the sampled key index: they agree with count(*) and OFFSET after
// our own changes, start over when another program writes, and never hold a lock between
// slices.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/sqlite/record_count_pass.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

using engine::Record;
using engine::RecordKey;
using engine::Value;
using engine_test::finishBackgroundWork;
using testing_support::ExecSql;
using testing_support::TempDir;

// A table of a few thousand records, so that the sample holds several entries.
struct TableKind {
  const char* name;
  const char* create;
  std::function<std::string(int)> keyLiteral;  // SQL text of a new record's key, for filling
  std::function<engine::Row(int)> row;         // a new record as our cursor writes it
  const char* order;                           // the record order as SQL, for the reference queries
};

const TableKind kKinds[] = {
    {"IntegerKey", "CREATE TABLE T(ID INTEGER PRIMARY KEY, LABEL TEXT)", [](int i) { return std::to_string(i * 7); },
     [](int i) {
       return engine::Row{Value{std::int64_t{i * 7 + 3}}, Value{std::string("ours")}};
     },
     "ID"},
    {"NoCaseTextKey", "CREATE TABLE T(NAME TEXT COLLATE NOCASE PRIMARY KEY, LABEL TEXT)",
     [](int i) { return "'" + std::string(i % 2 ? "k" : "K") + std::to_string(i * 7) + "'"; },
     [](int i) {
       return engine::Row{Value{std::string(i % 2 ? "q" : "Q") + std::to_string(i)}, Value{std::string("o")}};
     },
     "NAME, rowid"},
    // SQLite lets the key of a rowid table hold NULL, many times over: ordered by the rowid then.
    {"NullableKey", "CREATE TABLE T(NAME TEXT PRIMARY KEY, LABEL TEXT)",
     [](int i) { return i % 5 == 0 ? std::string("NULL") : "'n" + std::to_string(i * 7) + "'"; },
     [](int i) {
       return engine::Row{i % 3 == 0 ? Value{} : Value{"p" + std::to_string(i)}, Value{std::string("o")}};
     },
     "NAME, rowid"},
    {"CompositeKeyWithoutRowid", "CREATE TABLE T(A TEXT, B INTEGER, LABEL TEXT, PRIMARY KEY (A, B)) WITHOUT ROWID",
     [](int i) { return "'g" + std::to_string(i % 13) + "', " + std::to_string(i); },
     [](int i) {
       return engine::Row{Value{std::string("g") + std::to_string(i % 17)}, Value{std::int64_t{-i}},
                          Value{std::string("o")}};
     },
     "A, B"},
};

constexpr int kRecords = 20321;  // three slices

class RecordCountPassTest : public testing::TestWithParam<TableKind> {
 protected:
  void SetUp() override {
    std::string sql = std::string("BEGIN;") + GetParam().create + ";";
    for (int i = 0; i < kRecords; ++i) {
      const std::string key = GetParam().keyLiteral(i);
      sql += "INSERT INTO T VALUES (" + key + ", 'L" + std::to_string(i) + "');";
    }
    ExecSql(file(), sql + "COMMIT;");
    cursor_ = engine::Database::atFolder(dir_.path()).openTable("T.db");
  }
  std::filesystem::path file() const { return dir_ / "T.db"; }

  std::int64_t countStar() const { return std::stoll(testing_support::QueryText(file(), "SELECT count(*) FROM T")); }
  // The key of record number n by OFFSET, in the cursor's key columns (the order's columns).
  RecordKey keyAtOffset(std::int64_t n) const {
    const std::string sql = std::string("SELECT ") + GetParam().order + " FROM T ORDER BY " + GetParam().order +
                            " LIMIT 1 OFFSET " + std::to_string(n - 1);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    RecordKey key;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL:
            key.emplace_back();
            break;
          case SQLITE_INTEGER:
            key.emplace_back(std::int64_t{sqlite3_column_int64(st, i)});
            break;
          default:
            key.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        }
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return key;
  }

  // Every way of finding a number agrees with count(*) and OFFSET.
  void expectAgreement(std::mt19937& random) {
    ASSERT_TRUE(cursor_->numbersRecords());
    const std::int64_t count = countStar();
    EXPECT_EQ(cursor_->recordCount(), count);
    std::uniform_int_distribution<std::int64_t> pick(1, count);
    for (std::int64_t n : {std::int64_t{1}, count, std::int64_t{1000}, std::int64_t{1001}, pick(random), pick(random),
                           pick(random), pick(random)}) {
      SCOPED_TRACE("record " + std::to_string(n));
      const std::optional<Record> r = cursor_->atRecNo(n);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->recNo, n);
      EXPECT_EQ(r->key, keyAtOffset(n));
      EXPECT_EQ(cursor_->recNoOf(r->key), n);
      // Moves from an unnumbered anchor are numbered from the sample too.
      Record anchor = *r;
      anchor.recNo = 0;
      const std::vector<Record> after = cursor_->after(anchor, 2);
      if (!after.empty()) {
        EXPECT_EQ(after[0].recNo, n + 1);
      }
      const std::vector<Record> before = cursor_->before(anchor, 2);
      if (!before.empty()) {
        EXPECT_EQ(before.back().recNo, n - 1);
      }
    }
  }

  // Random inserts, deletes and key changes through our cursor; each written record's number
  // is checked against OFFSET when the cursor numbers records.
  void changeRandomly(std::mt19937& random, int changes, int& serial) {
    for (int c = 0; c < changes; ++c) {
      const int what = static_cast<int>(random() % 3);
      if (what == 0) {
        const Record stored = cursor_->insert(GetParam().row(++serial));
        if (cursor_->numbersRecords()) {
          EXPECT_EQ(stored.key, keyAtOffset(stored.recNo)) << "inserted";
        }
        continue;
      }
      const std::int64_t count = countStar();
      const std::int64_t n = static_cast<std::int64_t>(random() % count) + 1;
      std::optional<Record> victim = cursor_->read(keyAtOffset(n));
      ASSERT_TRUE(victim.has_value());
      victim->recNo = cursor_->numbersRecords() ? n : 0;  // as the dataset holds it
      if (what == 1) {
        EXPECT_TRUE(cursor_->remove(*victim));
      } else {
        const Record stored = cursor_->update(*victim, GetParam().row(++serial));
        if (cursor_->numbersRecords()) {
          EXPECT_EQ(stored.key, keyAtOffset(stored.recNo)) << "key changed";
        }
      }
    }
  }

  TempDir dir_;
  std::unique_ptr<engine::Cursor> cursor_;
};

}  // namespace

TEST_P(RecordCountPassTest, CountAndSampleAgreeWithCountStarAndOffsetAfterOurChanges) {
  std::mt19937 random(20261216);
  int serial = 100000;
  EXPECT_FALSE(cursor_->numbersRecords()) << "no count is taken at open";
  EXPECT_EQ(cursor_->recordCount(), -1) << "not numbered";
  EXPECT_FALSE(cursor_->atRecNo(9000).has_value()) << "no number is found by walking the table";
  // Changes land while the pass is half way, then after it is done.
  ASSERT_TRUE(cursor_->backgroundSlice());
  changeRandomly(random, 12, serial);
  finishBackgroundWork(*cursor_);
  expectAgreement(random);
  changeRandomly(random, 40, serial);
  expectAgreement(random);
}

TEST_P(RecordCountPassTest, AnotherProgramsChangesStartThePassOverAndRefreshCountsAgain) {
  std::mt19937 random(7);
  ASSERT_TRUE(cursor_->backgroundSlice());
  ExecSql(file(), "DELETE FROM T WHERE LABEL IN (SELECT LABEL FROM T LIMIT 3)");
  finishBackgroundWork(*cursor_);
  expectAgreement(random);

  cursor_->refresh();
  EXPECT_TRUE(cursor_->numbersRecords()) << "an unchanged file is not counted again";
  ExecSql(file(), "DELETE FROM T WHERE LABEL IN (SELECT LABEL FROM T LIMIT 5)");
  cursor_->refresh();
  EXPECT_FALSE(cursor_->numbersRecords()) << "a changed file is";
  finishBackgroundWork(*cursor_);
  expectAgreement(random);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordCountPassTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<TableKind>& info) { return std::string(info.param.name); });

TEST(RecordCountPass, ASliceNeverMakesAWriterWait) {
  TempDir dir;
  ExecSql(
      dir / "T.db",
      "CREATE TABLE T(ID INTEGER PRIMARY KEY, X);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<30000) INSERT INTO T SELECT x, 0 FROM c");
  auto cursor = engine::Database::atFolder(dir.path()).openTable("T.db");

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "T.db").c_str(), &writer), SQLITE_OK);
  sqlite3_busy_timeout(writer, 0);  // a writer that never waits
  int slices = 0;
  int next = 30001;
  bool more = true;
  while (more) {
    // A writer that has begun its transaction while the pass goes on...
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string insert = "INSERT INTO T VALUES (" + std::to_string(next++) + ", 1)";
    ASSERT_EQ(sqlite3_exec(writer, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    more = cursor->backgroundSlice();
    // ...commits at once after the slice, which holds nothing when it returns.
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
    ASSERT_LT(++slices, 1000);
    if (slices == 3) {
      break;  // the writer stops; the pass starts over once and then ends
    }
  }
  sqlite3_close(writer);
  finishBackgroundWork(*cursor);
  EXPECT_EQ(cursor->recordCount(), std::stoll(testing_support::QueryText(dir / "T.db", "SELECT count(*) FROM T")));
}

// The count kept in the engine's cache between runs: used for the very file it was taken
// from, counted again when another program changed the file in between.
class CountAcrossRuns : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ExecSql(file(), std::string("PRAGMA journal_mode=") + GetParam() +
                        ";CREATE TABLE T(ID INTEGER PRIMARY KEY, X);"
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<30000) "
                        "INSERT INTO T SELECT x, 0 FROM c");
  }
  std::filesystem::path file() const { return dir_ / "T.db"; }
  std::unique_ptr<engine::Cursor> open() const { return engine::Database::atFolder(dir_.path()).openTable("T.db"); }
  std::int64_t countStar() const { return std::stoll(testing_support::QueryText(file(), "SELECT count(*) FROM T")); }
  // A run that counts to the end and closes, leaving the count in the cache.
  void runToTheCount() const {
    auto cursor = open();
    finishBackgroundWork(*cursor);
    ASSERT_EQ(cursor->recordCount(), countStar());
  }

  TempDir dir_;
  TempDir cache_;
  engine_test::ScopedEnv env_{{"XDG_CACHE_HOME", cache_.path().string()}};
};

TEST_P(CountAcrossRuns, AnUnchangedFileIsNumberedAtOnceAChangedOneIsCountedAgain) {
  runToTheCount();
  // The cache holds key values of the table: none of it may be read by others.
  int cached = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(cache_.path())) {
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    EXPECT_EQ(entry.status().permissions() & others, std::filesystem::perms::none) << entry.path();
    cached += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(cached, 1);
  {
    auto cursor = open();
    ASSERT_TRUE(cursor->numbersRecords()) << "the next run of an unchanged file";
    // The sample read back from the cache finds records as the pass did (record n has ID n).
    const std::optional<Record> r = cursor->atRecNo(23456);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, RecordKey{Value{std::int64_t{23456}}});
    EXPECT_EQ(cursor->recNoOf(RecordKey{Value{std::int64_t{29999}}}), 29999);
  }

  ExecSql(file(), "DELETE FROM T WHERE ID <= 3");  // another program, between two runs
  {
    auto cursor = open();
    EXPECT_FALSE(cursor->numbersRecords()) << "the cached count is not trusted";
    finishBackgroundWork(*cursor);
    EXPECT_EQ(cursor->recordCount(), 29997);
  }
  EXPECT_TRUE(open()->numbersRecords());

  // Another program changes the file and still holds it open.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "DELETE FROM T WHERE ID <= 10", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    auto cursor = open();
    EXPECT_FALSE(cursor->numbersRecords());
    finishBackgroundWork(*cursor);
    EXPECT_EQ(cursor->recordCount(), 29990);
  }
  sqlite3_close(other);
  auto cursor = open();
  if (cursor->numbersRecords()) {
    EXPECT_EQ(cursor->recordCount(), 29990) << "a count trusted is the count of the file as it is";
  }
}

// A WAL file's commits need not show in its main file: its count is never kept (see the cache's
// own tests).
INSTANTIATE_TEST_SUITE_P(JournalModes, CountAcrossRuns, testing::Values("DELETE", "TRUNCATE"));

// Our own inserts piling up between two samples (a long run of appends): the walks that number
// them turn every k-th key they pass into a sample, and the numbers stay those of OFFSET.
TEST(RecordCountPass, ALongRunOfOurInsertsInOneGapIsSampledAsItIsWalked) {
  TempDir dir;
  ExecSql(
      dir / "T.db",
      "CREATE TABLE T(ID INTEGER PRIMARY KEY, X);"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<5000) INSERT INTO T SELECT x, 0 FROM c");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "T.db").c_str(), &db), SQLITE_OK);
  const std::string context = "T.db";
  const engine::TableSchema schema = engine::readTableSchema(db, "T", context);
  const engine::RecordOrder order(schema);
  engine::RecordCountPass pass(
      db, schema, order,
      [](const engine::StatementRun& run) {
        Record r;
        r.values = {run.column(0), run.column(1)};
        r.key = {run.column(0)};
        return r;
      },
      context);
  while (pass.slice(std::chrono::seconds(1))) {
  }
  ASSERT_EQ(pass.count(), 5000);
  const size_t samples = pass.sample().entries().size();
  // 3,000 appends on the pass's own connection (its data version stays), each numbered.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  for (std::int64_t id = 5001; id <= 8000; ++id) {
    const std::string insert = "INSERT INTO T VALUES (" + std::to_string(id) + ", 1)";
    ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    pass.inserted({Value{id}});
    ASSERT_EQ(pass.recordsBefore({Value{id}}), id - 1);
  }
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_GE(pass.sample().entries().size(), samples + 2) << "the run of appends was sampled";
  EXPECT_EQ(pass.count(), 8000);
  for (std::int64_t n : {1, 4999, 6000, 7001, 7999, 8000}) {
    const std::optional<Record> r = pass.atRecNo(n);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->key, RecordKey{Value{n}});
  }
  sqlite3_close_v2(db);  // closes once the pass has finalized its statements
}
