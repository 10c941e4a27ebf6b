/*
 * Tests engine::Cursor over SQLite tables opened through Database::atFolder. Its record numbering
 * and paging (first, last, after, before, atRecNo) are checked against key orders written out by
 * hand for rowid, integer, composite and nullable keys. Its writes are checked too: insert, update
 * and remove by key, the error codes and texts for refused, stale, busy and vanished writes, and
 * that no call leaves a lock or a journal behind. Each fixture builds table T with ExecSql, opens
 * a cursor and waits for its background work, so counts and record numbers are settled before a
 * test starts.
 */
#include "engine/cursor.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "engine/database.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::Record;
using engine::Row;
using engine_test::engineErrorOf;
using engine_test::expectError;
using testing_support::ExecSql;
using testing_support::QueryText;

// A table of eight records and, written out by hand, the labels in its default index order.
struct KeyedTable {
  // Becomes the test suffix.
  const char* name;
  // Each table ends with exactly eight records, the size of order.
  const char* sql;  // creates and fills table T
  // Index of the column that holds the label in each record's values.
  int labelColumn;
  std::vector<std::string> order;
};

// RowidKey deletes the 'gone' rows, so its rowids have gaps and the order is insertion order.
// CompositeTextKey sorts by byte value: '' < 'B' < 'a', and text numbers compare as text, so '10'
// < '2' and '10' < '9'. NullableCompositeKey places NULL before values, and the tie between the
// two ('b', NULL) rows goes to the lower rowid, so b_1 comes before b_2.
const KeyedTable kKeyedTables[] = {
    {"RowidKey",
     "CREATE TABLE T(LABEL TEXT, N INT);"
     "INSERT INTO T VALUES ('k',1),('c',2),('gone',3),('x',4),('a',5),('m',6),('gone',7),('b',8),('z',9),('e',10);"
     "DELETE FROM T WHERE LABEL = 'gone'",
     0,
     {"k", "c", "x", "a", "m", "b", "z", "e"}},
    {"IntegerKey",
     "CREATE TABLE T(ID INTEGER PRIMARY KEY, LABEL TEXT);"
     "INSERT INTO T VALUES (50,'50'),(3,'3'),(17,'17'),(-4,'-4'),(9,'9'),(1000,'1000'),(0,'0'),(18,'18')",
     1,
     {"-4", "0", "3", "9", "17", "18", "50", "1000"}},
    {"CompositeTextKey",
     "CREATE TABLE T(A TEXT, B TEXT, LABEL TEXT, PRIMARY KEY (A, B));"
     "INSERT INTO T VALUES ('b','2','b2'),('a','9','a9'),('b','10','b10'),('B','1','B1'),"
     "('a','10','a10'),('a''q','','aq'),('','x','_x'),('b','','b_')",
     2,
     {"_x", "B1", "a10", "a9", "aq", "b_", "b10", "b2"}},
    // Keys that SQLite lets hold NULL: NULL first, ties broken by the rowid.
    {"NullableTextKey",
     "CREATE TABLE T(K TEXT PRIMARY KEY, LABEL TEXT);"
     "INSERT INTO T VALUES ('m','m'),(NULL,'n1'),('c','c'),(NULL,'n2'),('x','x'),(NULL,'n3'),('a','a'),('q','q')",
     1,
     {"n1", "n2", "n3", "a", "c", "m", "q", "x"}},
    {"NullableIntKey",
     "CREATE TABLE T(K INT PRIMARY KEY, LABEL TEXT);"
     "INSERT INTO T VALUES (5,'5'),(NULL,'n1'),(-2,'-2'),(NULL,'n2'),(9,'9'),(0,'0'),(NULL,'n3'),(3,'3')",
     1,
     {"n1", "n2", "n3", "-2", "0", "3", "5", "9"}},
    {"NullableCompositeKey",
     "CREATE TABLE T(A TEXT, B INT, LABEL TEXT, PRIMARY KEY (A, B));"
     "INSERT INTO T VALUES ('b',1,'b1'),(NULL,2,'_2'),('a',NULL,'a_'),('b',NULL,'b_1'),(NULL,NULL,'__'),"
     "('a',1,'a1'),('b',NULL,'b_2'),(NULL,1,'_1')",
     2,
     {"__", "_1", "_2", "a_", "a1", "b_1", "b_2", "b1"}},
};

class CursorOrder : public testing::TestWithParam<KeyedTable> {
 protected:
  void SetUp() override {
    ExecSql(dir_ / "T.db", GetParam().sql);
    // Each test gets its own cursor on a freshly built table.
    cursor_ = engine::Database::atFolder(dir_.path()).openTable("T.db");
    // Lets the cursor finish its background work, so the tests see recordCount and record numbers
    // already settled.
    engine_test::finishBackgroundWork(*cursor_);
  }
  // Every label column holds text, so std::get finds a string.
  std::string label(const Record& r) const { return std::get<std::string>(r.values[GetParam().labelColumn]); }
  int total() const { return static_cast<int>(GetParam().order.size()); }
  // Checks labels and numbers of a batch that should hold records from..from+size-1 (from 1).
  void expectBatch(const std::vector<Record>& batch, int from, size_t size) const {
    ASSERT_EQ(batch.size(), size);
    for (size_t i = 0; i < batch.size(); ++i) {
      const int recNo = from + static_cast<int>(i);
      EXPECT_EQ(label(batch[i]), GetParam().order[recNo - 1]) << "record " << recNo;
      EXPECT_EQ(batch[i].recNo, recNo);
    }
  }

  testing_support::TempDir dir_;
  std::unique_ptr<engine::Cursor> cursor_;
};

// With eight records, the batches are 3, 3 and 2, then empty; from ends at 9.
TEST_P(CursorOrder, ForwardWalkNumbersEveryRecord) {
  EXPECT_EQ(cursor_->recordCount(), total());
  std::vector<Record> batch = cursor_->first(3);
  int from = 1;
  while (!batch.empty()) {
    // The last batch is shorter: at from 7 it holds 8 − 7 + 1 = 2 records.
    expectBatch(batch, from, std::min<size_t>(3, total() - from + 1));
    from += static_cast<int>(batch.size());
    batch = cursor_->after(batch.back(), 3);
  }
  EXPECT_EQ(from, total() + 1);
}

// last(3) gives records 6 to 8, then 3 to 5, then 1 and 2; to falls 8, 5, 2, 0.
TEST_P(CursorOrder, BackwardWalkNumbersEveryRecord) {
  std::vector<Record> batch = cursor_->last(3);
  int to = total();
  while (!batch.empty()) {
    const size_t size = std::min(3, to);
    expectBatch(batch, to - static_cast<int>(size) + 1, size);
    to -= static_cast<int>(batch.size());
    batch = cursor_->before(batch.front(), 3);
  }
  EXPECT_EQ(to, 0);
}

// A record read by key carries recNo 0, yet after and before still place it by its key. At i = 0,
// before gives nothing: size min(2, 0). At i = 3, it gives records 2 and 3.
TEST_P(CursorOrder, UnnumberedAnchorIsPlacedByItsKey) {
  const std::vector<Record> all = cursor_->first(total());
  for (int i : {0, 3, total() - 1}) {
    SCOPED_TRACE(i);
    const std::optional<Record> anchor = cursor_->read(all[i].key);
    ASSERT_TRUE(anchor.has_value());
    EXPECT_EQ(anchor->recNo, 0);
    EXPECT_EQ(anchor->values, all[i].values);
    expectBatch(cursor_->after(*anchor, 2), i + 2, std::min(2, total() - i - 1));
    expectBatch(cursor_->before(*anchor, 2), std::max(1, i - 1), std::min(2, i));
  }
}

// The fourth record is removed and used as an anchor with recNo 0. The next record is the old
// fifth, now numbered 4, because the removal moved every later number down by one.
TEST_P(CursorOrder, RemovedAnchorStillPlaces) {
  Record gone = cursor_->first(4).back();
  ASSERT_TRUE(cursor_->remove(gone));
  EXPECT_FALSE(cursor_->read(gone.key).has_value());
  gone.recNo = 0;
  const std::vector<Record> next = cursor_->after(gone, 1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(label(next[0]), GetParam().order[4]);
  EXPECT_EQ(next[0].recNo, 4);
  const std::vector<Record> previous = cursor_->before(gone, 2);
  ASSERT_EQ(previous.size(), 2u);
  EXPECT_EQ(label(previous[1]), GetParam().order[2]);
  EXPECT_EQ(previous[1].recNo, 3);
}

TEST_P(CursorOrder, AtRecNoClampsToTheTable) {
  // Requests below 1 clamp to record 1 and requests past the end clamp to the last record.
  const std::pair<std::int64_t, int> requests[] = {
      {-3, 1}, {0, 1}, {1, 1}, {5, 5}, {total(), total()}, {total() + 9, total()}};
  for (const auto& [request, expected] : requests) {
    const std::optional<Record> r = cursor_->atRecNo(request);
    ASSERT_TRUE(r.has_value()) << request;
    EXPECT_EQ(r->recNo, expected) << request;
    EXPECT_EQ(label(*r), GetParam().order[expected - 1]) << request;
  }
}

// Labels are never key columns, so each update keeps the record's number, i + 1. remove is then
// given the records as first read, before their labels changed, and each still succeeds.
TEST_P(CursorOrder, EveryRecordIsReadChangedAndRemovedByItsKey) {
  const std::vector<Record> all = cursor_->first(total());
  ASSERT_EQ(static_cast<int>(all.size()), total());
  for (int i = 0; i < total(); ++i) {
    SCOPED_TRACE(GetParam().order[i]);
    const std::optional<Record> read = cursor_->read(all[i].key);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->values, all[i].values);
    Row changed = all[i].values;
    changed[GetParam().labelColumn] = std::string("changed");
    const Record stored = cursor_->update(all[i], changed);
    EXPECT_EQ(stored.values, changed);
    EXPECT_EQ(stored.recNo, i + 1);
  }
  for (const Record& r : all) {
    EXPECT_TRUE(cursor_->remove(r));
  }
  EXPECT_EQ(QueryText(dir_ / "T.db", "SELECT count(*) FROM T"), "0");
}

INSTANTIATE_TEST_SUITE_P(Keys, CursorOrder, testing::ValuesIn(kKeyedTables),
                         [](const auto& info) { return std::string(info.param.name); });

// A table T(ID INTEGER PRIMARY KEY, NAME NOT NULL, QTY >= 0) holding IDs 10, 20 and 30.
class CursorWrites : public testing::Test {
 protected:
  // IDs 10, 20 and 30 leave gaps, so inserts can land before, between or after them.
  void SetUp() override {
    ExecSql(file_,
            "CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, QTY INT DEFAULT 0 CHECK (QTY >= 0));"
            "INSERT INTO T(ID, NAME) VALUES (10, 'ten'), (20, 'twenty'), (30, 'thirty')");
    cursor_ = engine::Database::atFolder(dir_.path()).openTable("T.db");
    engine_test::finishBackgroundWork(*cursor_);
  }
  // The names in ID order, read through a separate connection, show what is actually stored.
  std::string names() const {
    return QueryText(file_, "SELECT group_concat(NAME, ',') FROM (SELECT NAME FROM T ORDER BY ID)");
  }
  // A null id gives an empty Value, so SQLite chooses the rowid itself. The values follow the
  // columns ID, NAME, QTY.
  Row values(std::optional<std::int64_t> id, const char* name, std::int64_t qty = 0) const {
    return {id ? engine::Value{*id} : engine::Value{}, std::string(name), qty};
  }

  testing_support::TempDir dir_;
  fs::path file_ = dir_ / "T.db";
  std::unique_ptr<engine::Cursor> cursor_;
};

// With 30 as the highest ID, the record with no key gets 31 and is numbered 4. ID 15 then lands
// second, and the count grows to 5 without a refresh.
TEST_F(CursorWrites, InsertNumbersTheNewRecordAndCarriesTheCount) {
  const Record appended = cursor_->insert(values(std::nullopt, "assigned"));
  EXPECT_EQ(appended.key, (engine::RecordKey{std::int64_t{31}}));
  EXPECT_EQ(appended.recNo, 4);
  const Record middle = cursor_->insert(values(15, "fifteen"));
  EXPECT_EQ(middle.recNo, 2);
  EXPECT_EQ(middle.values, values(15, "fifteen"));
  EXPECT_EQ(cursor_->recordCount(), 5);
  EXPECT_EQ(cursor_->first(5)[1].values, middle.values);
  EXPECT_EQ(names(), "ten,fifteen,twenty,thirty,assigned");
}

// A changed name keeps recNo 2. Moving the key to 35 puts the record after 30, so it becomes
// number 3; the old key no longer reads and the count stays 3.
TEST_F(CursorWrites, UpdateKeepsTheNumberUnlessTheKeyMoves) {
  const std::vector<Record> rows = cursor_->first(3);
  const Record renamed = cursor_->update(rows[1], values(20, "TWENTY"));
  EXPECT_EQ(renamed.recNo, 2);
  EXPECT_EQ(renamed.values, values(20, "TWENTY"));

  const Record moved = cursor_->update(renamed, values(35, "moved"));
  EXPECT_EQ(moved.key, (engine::RecordKey{std::int64_t{35}}));
  EXPECT_EQ(moved.recNo, 3);
  EXPECT_FALSE(cursor_->read(rows[1].key).has_value());
  EXPECT_EQ(cursor_->recordCount(), 3);
  EXPECT_EQ(names(), "ten,thirty,moved");
}

TEST_F(CursorWrites, RemoveSaysWhetherARecordWent) {
  const Record first = cursor_->first(1).front();
  EXPECT_TRUE(cursor_->remove(first));
  EXPECT_EQ(cursor_->recordCount(), 2);
  // A second remove of the same record finds nothing: it returns false and the count does not
  // change.
  EXPECT_FALSE(cursor_->remove(first));
  EXPECT_EQ(cursor_->recordCount(), 2);
  EXPECT_EQ(names(), "twenty,thirty");
}

// An update writes only over the record as it was read; another writer's change or delete
// since then fails it and leaves the other writer's values in the table.
TEST_F(CursorWrites, UpdateOfARecordChangedElsewhereFails) {
  const struct {
    const char* name;
    const char* otherWriter;
    int code;
    const char* text;
    const char* after;
  } cases[] = {
      {"Changed", "UPDATE T SET QTY = 7 WHERE ID = 10", engine::kErrRecordChanged, "Record changed by another user.",
       "ten:7,twenty:0,thirty:0"},
      {"Renamed", "UPDATE T SET NAME = 'TEN' WHERE ID = 10", engine::kErrRecordChanged,
       "Record changed by another user.", "TEN:0,twenty:0,thirty:0"},
      {"Deleted", "DELETE FROM T WHERE ID = 10", engine::kErrRecordDeleted, "Record/key deleted.", "twenty:0,thirty:0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the three records, since the previous case changed or deleted ID 10.
    ExecSql(file_, "DELETE FROM T; INSERT INTO T(ID, NAME) VALUES (10, 'ten'), (20, 'twenty'), (30, 'thirty')");
    const Record first = cursor_->first(1).front();
    ExecSql(file_, c.otherWriter);
    // The update is given the record as read before the other writer acted, so it must fail, and
    // the message names the table's file.
    expectError(engineErrorOf([&] { cursor_->update(first, values(10, "back")); }), c.code, {c.text, file_.string()});
    EXPECT_EQ(QueryText(file_, "SELECT group_concat(NAME || ':' || QTY, ',') FROM (SELECT * FROM T ORDER BY ID)"),
              c.after);
  }
}

TEST_F(CursorWrites, RefusedChangesLeaveTableAndCountAlone) {
  const Record first = cursor_->first(1).front();
  struct Refusal {
    const char* name;
    std::function<void()> change;
    int code;
    const char* sentence;  // what the user reads first
    const char* detail;    // SQLite's own text, after the table's file
  };
  const Refusal refusals[] = {
      {"DuplicateKey", [&] { cursor_->insert(values(20, "again")); }, engine::kErrKeyViolation, "Key violation.",
       "UNIQUE constraint failed: T.ID"},
      {"UpdateToDuplicateKey", [&] { cursor_->update(first, values(30, "ten")); }, engine::kErrKeyViolation,
       "Key violation.", "UNIQUE constraint failed: T.ID"},
      {"MissingName",
       [&] {
         // The empty Value in the middle stores NULL in NAME, which NOT NULL refuses.
         cursor_->insert({std::int64_t{40}, {}, std::int64_t{1}});
       },
       engine::kErrRequired, "A field that requires a value is empty.", "NOT NULL constraint failed: T.NAME"},
      {"FailedCheck", [&] { cursor_->insert(values(40, "negative", -1)); }, engine::kErrConstraint,
       "The record breaks a rule of the table.", "CHECK constraint failed"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const engine::EngineError e = engineErrorOf(r.change);
    EXPECT_EQ(e.code(), r.code);
    // The rfind at position 0 checks that the text starts with the sentence, the file and SQLite's
    // message, each on its own line.
    EXPECT_EQ(e.text().rfind(std::string(r.sentence) + "\n" + file_.string() + "\n" + r.detail, 0), 0u) << e.text();
    EXPECT_EQ(cursor_->recordCount(), 3);
    EXPECT_EQ(names(), "ten,twenty,thirty");
  }
  // Four refused writes in a row, and a fifth write still succeeds, so none of them left a
  // transaction open.
  EXPECT_EQ(cursor_->insert(values(40, "forty")).recNo, 4);  // no transaction was left open
}

TEST_F(CursorWrites, RefreshRecountsChangesMadeElsewhere) {
  // Written through another connection, so the cursor's count stays 3 until refresh.
  ExecSql(file_, "INSERT INTO T(ID, NAME) VALUES (40, 'forty'), (50, 'fifty')");
  EXPECT_EQ(cursor_->recordCount(), 3);
  cursor_->refresh();
  EXPECT_TRUE(cursor_->numbersRecords()) << "a small table is counted again at once";
  EXPECT_EQ(cursor_->recordCount(), 5);
  EXPECT_EQ(cursor_->last(2).back().recNo, 5);
}

TEST_F(CursorWrites, ChangesAreDurableWhenTheCallReturns) {
  // Each step is checked through a separate connection right after the call returns.
  const Record added = cursor_->insert(values(40, "forty"));
  EXPECT_EQ(QueryText(file_, "SELECT NAME FROM T WHERE ID = 40"), "forty");
  cursor_->update(added, values(40, "FORTY"));
  EXPECT_EQ(QueryText(file_, "SELECT NAME FROM T WHERE ID = 40"), "FORTY");
  cursor_->remove(added);
  EXPECT_EQ(QueryText(file_, "SELECT count(*) FROM T WHERE ID = 40"), "0");
  // In the default rollback mode, a committed change leaves no journal file, and no WAL file was
  // ever made.
  EXPECT_FALSE(fs::exists(dir_ / "T.db-journal"));
  EXPECT_FALSE(fs::exists(dir_ / "T.db-wal"));
}

// Waits out a short busy timeout once, then reports the table as busy: the window that waits
// is never frozen for long.
TEST_F(CursorWrites, WriteWhileAnotherProgramWritesReportsABusyTable) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE holds the write lock, so the cursor's insert cannot get it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  expectError(engineErrorOf([&] { cursor_->insert(values(40, "forty")); }), engine::kErrTableBusy,
              {"Table busy", "Try again", file_.string()});
  // The busy report must come within 2.5 seconds instead of waiting for the other writer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // Once the other connection rolls back, the failed insert has left no trace and the next one
  // succeeds.
  EXPECT_EQ(cursor_->recordCount(), 3);
  EXPECT_EQ(cursor_->insert(values(40, "forty")).recNo, 4);
}

// Opening a table changes nothing of its file's settings: a WAL file stays WAL and is written so.
TEST_F(CursorWrites, WalFileIsWorkedWithAsItIs) {
  cursor_.reset();
  // Switches the file to WAL with the cursor closed, then opens a new cursor on it.
  ExecSql(file_, "PRAGMA journal_mode = WAL");
  cursor_ = engine::Database::atFolder(dir_.path()).openTable("T.db");
  const Record added = cursor_->insert(values(40, "forty"));
  cursor_->update(added, values(40, "FORTY"));
  EXPECT_EQ(QueryText(file_, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(names(), "ten,twenty,thirty,FORTY");
  cursor_.reset();
  // The mode is still wal after the cursor closes as well.
  EXPECT_EQ(QueryText(file_, "PRAGMA journal_mode"), "wal");
}

// A change to a table whose file went away, or was replaced by another file, says so.
TEST_F(CursorWrites, WriteToADeletedOrReplacedFileSaysSo) {
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"Deleted", [&] { fs::remove(file_); }},
      {"Replaced",
       [&] {
         ExecSql(dir_ / "new.db", "CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, QTY INT)");
         fs::rename(dir_ / "new.db", file_);
       }},
  };
  for (const auto& [name, end] : endings) {
    SCOPED_TRACE(name);
    // A fresh cursor opens the intact file before it is deleted or replaced.
    cursor_ = engine::Database::atFolder(dir_.path()).openTable("T.db");
    end();
    expectError(engineErrorOf([&] { cursor_->insert(values(40, "forty")); }), engine::kErrTableMissing,
                {"deleted or replaced", file_.string()});
    cursor_.reset();
    // Rebuilds T in either state: after Deleted there is no file, and after Replaced the file
    // holds the new T.
    ExecSql(file_, "DROP TABLE IF EXISTS T; CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, QTY INT)");
  }
}

// After every call another connection can take the whole file at once: no statement of the
// cursor was left stepped and no transaction open.
TEST_F(CursorWrites, NoCallLeavesTheFileLocked) {
  // The second connection tries BEGIN EXCLUSIVE after each call. That only succeeds when the
  // cursor holds no lock on the file.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  const Record first = cursor_->first(1).front();
  // The calls run in order: "failed insert" repeats ID 5 just after "insert" added it, and
  // "remove" runs last.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"first", [&] { cursor_->first(2); }},
      {"last", [&] { cursor_->last(2); }},
      {"after", [&] { cursor_->after(first, 1); }},
      {"before", [&] { cursor_->before(cursor_->last(1).front(), 1); }},
      {"read", [&] { cursor_->read(first.key); }},
      {"atRecNo", [&] { cursor_->atRecNo(2); }},
      {"refresh", [&] { cursor_->refresh(); }},
      {"insert", [&] { cursor_->insert(values(5, "five")); }},
      {"failed insert", [&] { engineErrorOf([&] { cursor_->insert(values(5, "five")); }); }},
      {"update", [&] { cursor_->update(first, values(10, "TEN")); }},
      {"remove", [&] { cursor_->remove(first); }},
  };
  for (const auto& [name, call] : calls) {
    call();
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK)
        << name << ": " << sqlite3_errmsg(other);
  }
  sqlite3_close(other);
}

// On an empty table, atRecNo has no record to clamp to and returns nothing. An insert of a single
// null value is numbered 1.
TEST(Cursor, EmptyTableHasNoRecords) {
  testing_support::TempDir dir;
  ExecSql(dir / "E.db", "CREATE TABLE E(ID INTEGER PRIMARY KEY)");
  auto cursor = engine::Database::atFolder(dir.path()).openTable("E.db");
  EXPECT_EQ(cursor->recordCount(), 0);
  EXPECT_TRUE(cursor->first(5).empty());
  EXPECT_TRUE(cursor->last(5).empty());
  EXPECT_FALSE(cursor->atRecNo(1).has_value());
  EXPECT_FALSE(cursor->read({std::int64_t{1}}).has_value());
  EXPECT_EQ(cursor->insert({{}}).recNo, 1);
}

}  // namespace
