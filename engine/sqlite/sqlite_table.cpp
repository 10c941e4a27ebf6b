#include "engine/sqlite/sqlite_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "engine/keyset_core.h"
#include "engine/sqlite/count_cache.h"
#include "engine/sqlite/own_writes.h"
#include "engine/sqlite/record_count_pass.h"
#include "engine/sqlite/record_lock.h"
#include "engine/sqlite/record_order.h"
#include "engine/sqlite/sqlite_statement.h"
#include "engine/sqlite/table_cipher.h"
#include "engine/sqlite/table_schema.h"
#include "engine/text_util.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// How long a call waits for another program's write to end before it reports the table busy.
// Every call runs on the UI thread: a second is enough for any other post, short enough that
// the window never seems frozen.
constexpr int kBusyTimeoutMs = 1000;

// The cursor moves by keyset seeks in the record order of record_order.h ("WHERE (k) > (?)
// ORDER BY k LIMIT n"), each O(log n) whatever the table's size. Nothing passes over the whole
// table on the caller's time: the count and a sampled key index come from a pass in background
// slices (see record_count_pass.h), kept up to date with our own changes. Until it is done the
// cursor does not number its records, unless the engine's cache held a count of the file: then
// it numbers them from that at once, and a pass of its own checks it in the background and
// takes its place (takeNumberingCorrected() tells when the numbers changed). Then records are
// numbered from their anchors, and a record whose place is unknown, or a jump to a number,
// costs a seek to the nearest sample and a walk of at most about k keys. Numbers can drift
// when another program changes the table; refresh() counts again when the file changed.
class SqliteTable final : public KeysetCursor {
 public:
  // An encrypted table's count is never cached: the cache would hold its keys in the clear.
  SqliteTable(Connection db, const fs::path& file, FileInode identity, TableSchema schema, bool readOnly,
              bool encrypted);
  ~SqliteTable() override;

  const std::vector<FieldDef>& fields() const override { return schema_.fields; }
  bool canModify() const override { return !readOnly_; }
  bool numbersRecords() const override { return counted(); }
  std::int64_t recordCount() override { return counted() ? pass_->count() : -1; }
  std::string context() const override { return context_; }
  std::int64_t recNoOf(const RecordKey& key) override { return numberOf(key); }
  bool backgroundSlice() override;
  bool takeNumberingCorrected() override { return std::exchange(corrected_, false); }

  std::optional<Record> read(const RecordKey& key) override;
  std::optional<Record> atRecNo(std::int64_t recNo) override;

  void lock(const RecordKey& key) override;
  void unlock(const RecordKey& key) override { locks_.unlock(key); }

  Record insert(const Row& values) override;
  Record update(const Record& old, const Row& values) override;
  bool remove(const Record& record) override;

  void refresh() override;

 private:
  Statement prepare(const std::string& sql) const { return Statement(db_.get(), sql, context_); }
  void requireWritable() const;
  // Throws when `values` gives a column the table computes itself a value other than `old`'s
  // (none for a new record): that value could never be stored.
  void requireSettable(const Row& values, const Row* old) const;
  Record recordFrom(const StatementRun& run) const;
  // Up to n rows of `statement`, whose parameters are the key (when given), then the limit.
  std::vector<Record> fetch(const Statement& statement, const RecordKey* key, std::int64_t n) const;
  // Up to n records after (before, nearest first) the key in the record order.
  std::vector<Record> seek(const RecordKey& key, bool forward, std::int64_t n) const;
  // A statement prepared once for its text and kept.
  const Statement& cached(const std::string& sql) const;
  // The engine's cache of the count: taken up at open, written when a count is done and at
  // close, each time only for the file as it is. A count taken up is checked by a count of
  // its own in the background (`check_`), which then takes its place.
  void loadCount();
  void saveCount();
  void takeUpCheck();
  // Our own changes, told to the count and to its check.
  void inserted(const RecordKey& key);
  void removed(const RecordKey& key);
  // Counts again from the first record.
  void recount();
  std::unique_ptr<RecordCountPass> newPass() {
    return std::make_unique<RecordCountPass>(
        db_.get(), schema_, order_, [this](const StatementRun& run) { return recordFrom(run); }, context_);
  }
  // One slice at once: a small table is counted before its first paint (or straight after a
  // refresh), at a cost that does not grow with the table; a large one goes on in the background.
  void sliceAtOnce();
  // The numbering of the pages read: the first records are always numbered; the others when
  // counted, and no number failed to be read since refresh().
  bool numbers() const override { return true; }
  std::vector<Record> readFirst(std::int64_t n) override { return fetch(first_, nullptr, n); }
  std::vector<Record> readLast(std::int64_t n) override { return fetch(last_, nullptr, n); }
  std::vector<Record> readAfter(const RecordKey& key, std::int64_t n) override { return seek(key, true, n); }
  std::vector<Record> readBefore(const RecordKey& key, std::int64_t n) override { return seek(key, false, n); }
  bool counted() const override { return pass_->counted() && numbered_; }
  std::int64_t count() const override { return pass_->count(); }
  std::int64_t recordsBefore(const RecordKey& key, bool inclusive) override {
    return pass_->recordsBefore(key, inclusive);
  }
  void countedAll(std::int64_t n) override {
    check_.reset();
    pass_->countedAll(n);
  }
  // The number of the record with that key (which need not exist: then the number it would
  // have), or 0 while the records are not numbered.
  std::int64_t numberOf(const RecordKey& key);
  // The number of a record just committed; when it cannot be read, 0, and the table reports
  // its records as not numbered until refresh(): the change stands either way.
  std::int64_t numberAfterCommit(const RecordKey& key);
  Statement& insertStatement(const std::vector<bool>& included);
  // Runs `body` inside BEGIN IMMEDIATE ... COMMIT, rolling back when it throws. A COMMIT that
  // fails after the change reached the file (a fault once the journal is gone) still committed:
  // then `landed()`, which reads the change back, says so and the change is reported done.
  // When the file cannot even be read back, `unsettled()` is called and the error says so.
  template <typename Body, typename Landed, typename OnUnsettled>
  void inTransaction(Body body, Landed landed, OnUnsettled unsettled);
  // A write asked for again after its outcome could not be told: the record as written when
  // that write did land after all, so that a retry never makes the change twice.
  std::optional<Record> landedBefore(PendingChange<Record>::Kind kind, const RecordKey& key, const Row& values);
  // Whether the record with these values is in the table as given.
  bool holdsAsWritten(const Record& written);

  Connection db_;
  fs::path file_;
  std::string context_;  // the table's file, named in every error
  OwnWrites ownWrites_;  // what we write, for the query's connection (see own_writes.h)
  TableSchema schema_;
  bool readOnly_;
  bool encrypted_;
  bool numbered_ = true;  // false from a record number that could not be read until refresh()
  // The last write whose commit could not be told done or not, with the record as it wrote it.
  PendingChange<Record> unsettled_;
  RecordLocks locks_;
  RecordOrder order_;

  Statement first_, last_, read_;
  Statement update_, remove_, begin_, commit_, rollback_;
  mutable std::map<std::string, Statement> steps_;  // the seeks' statements, by their text
  std::map<std::vector<bool>, Statement> inserts_;  // by the columns given values
  FileInode identity_;  // of the file the connection was opened on
  std::unique_ptr<RecordCountPass> pass_;
  std::unique_ptr<RecordCountPass> check_;     // the count that checks one from the cache
  bool corrected_ = false;                     // the check changed the numbering, not told yet
  std::optional<TableFileState> cachedState_;  // the file's state that the cache holds the count of
  int failedSlices_ = 0;                       // in a row; the pass is given up after too many
};

// A slice of a few milliseconds: long enough to hop a few thousand keys, short enough that no
// key press waits on it noticeably.
constexpr std::chrono::microseconds kSliceBudget{3000};
constexpr int kMaxFailedSlices = 200;

SqliteTable::SqliteTable(Connection db, const fs::path& file, FileInode identity, TableSchema schema,
                         bool readOnly, bool encrypted)
    : db_(std::move(db)),
      file_(file),
      context_(file.string()),
      ownWrites_(db_.get(), context_),
      schema_(std::move(schema)),
      readOnly_(readOnly),
      encrypted_(encrypted),
      locks_(file, context_),
      order_(schema_),
      identity_(identity),
      pass_(newPass()) {
  const std::string asc = order_.orderBy(false);
  first_ = prepare(schema_.select(asc + " LIMIT ?"));
  last_ = prepare(schema_.select(order_.orderBy(true) + " LIMIT ?"));
  read_ = prepare(schema_.select(order_.matchKey()));
  if (!readOnly_) {
    update_ = prepare(schema_.update(order_.matchKey()));
    remove_ = prepare(schema_.remove(order_.matchKey()));
    begin_ = prepare("BEGIN IMMEDIATE");
    commit_ = prepare("COMMIT");
    rollback_ = prepare("ROLLBACK");
  }
  loadCount();
  sliceAtOnce();
}

void SqliteTable::sliceAtOnce() {
  if (!pass_->counted()) {
    try {
      pass_->slice(kSliceBudget);
    } catch (...) {
    }
  }
}

SqliteTable::~SqliteTable() {
  try {
    saveCount();
  } catch (...) {
  }
}

void SqliteTable::loadCount() {
  if (encrypted_) {
    return;
  }
  withTableFileState(db_.get(), file_, identity_, [&](const TableFileState& state) {
    if (std::optional<CachedCount> cached = loadCachedCount(state)) {
      // A sample of keys of another width is not this table's: the count alone then.
      for (const KeySample::Entry& e : cached->entries) {
        if (static_cast<int>(e.key.size()) != schema_.keySize()) {
          cached->entries.clear();
          break;
        }
      }
      pass_->restore([entries = std::move(cached->entries)] { return entries; }, cached->count);
      check_ = newPass();
      cachedState_ = state;
    }
  });
}

void SqliteTable::saveCount() {
  if (!counted() || check_ || encrypted_) {
    return;
  }
  withTableFileState(db_.get(), file_, identity_, [&](const TableFileState& state) {
    // The file as the cache already holds it: only our own commits change the sample, and each
    // changes the file's state.
    if (!pass_->changedSinceCount() && cachedState_ != state) {
      saveCachedCount(state, pass_->sample());
      cachedState_ = state;
    }
  });
}

// Whether the two samples give the same numbers: the same count, and each entry of the first
// (a thinned copy) found in the second with the same number.
bool sameNumbering(const KeySample& taken, const KeySample& checked) {
  if (taken.covered() != checked.covered()) {
    return false;
  }
  const std::vector<KeySample::Entry>& all = checked.entries();
  for (const KeySample::Entry& e : taken.entries()) {
    auto it = std::lower_bound(all.begin(), all.end(), e.below,
                               [](const KeySample::Entry& x, std::int64_t below) { return x.below < below; });
    if (it == all.end() || it->below != e.below || it->key != e.key) {
      return false;
    }
  }
  return true;
}

void SqliteTable::takeUpCheck() {
  corrected_ = !sameNumbering(pass_->sample(), check_->sample());
  pass_ = std::move(check_);
  cachedState_.reset();  // the entry is written again from the count just taken
}

void SqliteTable::inserted(const RecordKey& key) {
  pass_->inserted(key);
  if (check_) {
    check_->inserted(key);
  }
}

void SqliteTable::removed(const RecordKey& key) {
  pass_->removed(key);
  if (check_) {
    check_->removed(key);
  }
}

void SqliteTable::recount() {
  check_.reset();
  pass_->restart();
}

bool SqliteTable::backgroundSlice() {
  RecordCountPass* working = !pass_->counted() ? pass_.get() : check_.get();
  if (failedSlices_ >= kMaxFailedSlices || working == nullptr) {
    return false;
  }
  try {
    const bool more = working->slice(kSliceBudget);
    failedSlices_ = 0;
    if (!more) {
      if (working == check_.get()) {
        takeUpCheck();
      }
      saveCount();  // the next run starts numbered
    }
    return more;
  } catch (...) {
    // A busy file passes; anything lasting ends the pass until the next refresh.
    return ++failedSlices_ < kMaxFailedSlices;
  }
}

void SqliteTable::refresh() {
  failedSlices_ = 0;
  numbered_ = true;
  unsettled_.reset();
  if (pass_->counted() && pass_->changedSinceCount()) {
    recount();
    sliceAtOnce();
  }
}

void SqliteTable::requireWritable() const {
  if (readOnly_) {
    throw EngineError(kErrReadOnly, "Table is read only.", context_);
  }
}

void SqliteTable::requireSettable(const Row& values, const Row* old) const {
  for (size_t i = 0; i < values.size(); ++i) {
    if (!schema_.writable[i] && !isNull(values[i]) && (old == nullptr || values[i] != (*old)[i])) {
      throw EngineError(kErrReadOnly, {{"Field " + schema_.fields[i].name + " cannot be modified.", context_},
                                       {"The table computes its value.", {}}});
    }
  }
}

Record SqliteTable::recordFrom(const StatementRun& run) const {
  Record r;
  const int n = static_cast<int>(schema_.fields.size());
  r.values.reserve(n);
  for (int i = 0; i < n; ++i) {
    r.values.push_back(run.column(i));
  }
  for (int i : schema_.keyFields) {
    r.key.push_back(r.values[i]);
  }
  if (schema_.selectsRowid()) {
    r.key.push_back(run.column(n));
  }
  return r;
}

const Statement& SqliteTable::cached(const std::string& sql) const {
  auto it = steps_.find(sql);
  if (it == steps_.end()) {
    it = steps_.emplace(sql, prepare(sql)).first;
  }
  return it->second;
}

std::vector<Record> SqliteTable::seek(const RecordKey& key, bool forward, std::int64_t n) const {
  assert(static_cast<int>(key.size()) == schema_.keySize());
  std::vector<Record> rows;
  for (const RecordOrder::Step& step : order_.seek(key, forward)) {
    const auto wanted = n - static_cast<std::int64_t>(rows.size());
    if (wanted <= 0) {
      break;
    }
    const Statement& statement =
        cached(schema_.select(step.where + " " + order_.orderBy(!forward, step.orderFrom) + " LIMIT ?"));
    StatementRun run(statement, context_);
    int index = 1;
    for (size_t p : step.params) {
      index = run.bind(index, key[p]);
    }
    run.bind(index, Value{wanted});
    while (run.step()) {
      rows.push_back(recordFrom(run));
    }
  }
  return rows;
}

std::vector<Record> SqliteTable::fetch(const Statement& statement, const RecordKey* key, std::int64_t n) const {
  std::vector<Record> rows;
  StatementRun run(statement, context_);
  int index = 1;
  if (key != nullptr) {
    assert(static_cast<int>(key->size()) == schema_.keySize());
    index = run.bind(index, *key);
  }
  if (n >= 0) {
    run.bind(index, Value{n});
  }
  while (run.step()) {
    rows.push_back(recordFrom(run));
  }
  return rows;
}

// The record comes unnumbered (recNo 0): its rank would cost a count, and the caller already
// knows the number of the record it reads again.
std::optional<Record> SqliteTable::read(const RecordKey& key) {
  std::vector<Record> rows = fetch(read_, &key, -1);
  if (rows.empty()) {
    return std::nullopt;
  }
  return std::move(rows.front());
}

std::optional<Record> SqliteTable::atRecNo(std::int64_t recNo) {
  if (!counted()) {
    return std::nullopt;
  }
  if (std::optional<Record> found = pass_->atRecNo(recNo)) {
    return found;
  }
  // Fewer records than counted: another program removed some. Count again, and go to the last.
  recount();
  std::vector<Record> rows = last(1);
  return rows.empty() ? std::nullopt : std::optional<Record>(std::move(rows.front()));
}

void SqliteTable::lock(const RecordKey& key) {
  requireWritable();
  locks_.lock(key);
}

template <typename Body, typename Landed, typename OnUnsettled>
void SqliteTable::inTransaction(Body body, Landed landed, OnUnsettled unsettled) {
  StatementRun(begin_, context_).step();
  try {
    body();
  } catch (...) {
    if (sqlite3_get_autocommit(db_.get()) == 0) {
      StatementRun(rollback_, context_).step();
    }
    throw;
  }
  try {
    StatementRun(commit_, context_).step();
  } catch (const EngineError&) {
    if (sqlite3_get_autocommit(db_.get()) == 0) {
      // Still open (a busy file): nothing was committed.
      StatementRun(rollback_, context_).step();
      throw;
    }
    // SQLite ended the transaction: whether it committed, only the file can tell. When it cannot
    // be read either, the commit's own error stands.
    bool done = false;
    try {
      done = landed();
    } catch (const EngineError& unread) {
      unsettled();
      std::vector<ErrorEntry> entries = unread.entries();
      entries.push_back({kTextUnsettled, {}});
      throw EngineError(unread.code(), std::move(entries));
    }
    if (!done) {
      throw;
    }
  }
}

std::optional<Record> SqliteTable::landedBefore(PendingChange<Record>::Kind kind, const RecordKey& key,
                                                const Row& values) {
  // A file that cannot be read back leaves the outcome unknown, whatever the error.
  return unsettled_.resume(
      kind, key, values, [this](const Record& written) { return holdsAsWritten(written); },
      [](const EngineError&) { return true; }, context_);
}

bool SqliteTable::holdsAsWritten(const Record& written) {
  const std::vector<Record> now = fetch(read_, &written.key, -1);
  return !now.empty() && now.front().values == written.values;
}

Statement& SqliteTable::insertStatement(const std::vector<bool>& included) {
  auto it = inserts_.find(included);
  if (it == inserts_.end()) {
    it = inserts_.emplace(included, prepare(schema_.insert(included))).first;
  }
  return it->second;
}

std::int64_t SqliteTable::numberOf(const RecordKey& key) { return counted() ? pass_->recordsBefore(key) + 1 : 0; }

std::int64_t SqliteTable::numberAfterCommit(const RecordKey& key) {
  if (counted()) {
    try {
      return numberOf(key);
    } catch (const EngineError&) {
      numbered_ = false;
    }
  }
  return 0;
}

Record SqliteTable::insert(const Row& values) {
  requireWritable();
  assert(values.size() == schema_.fields.size());
  // An empty field with a DEFAULT is left out of the INSERT so that the default applies.
  std::vector<bool> included(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    included[i] = !(isNull(values[i]) && schema_.hasDefault[i]);
  }
  requireSettable(values, nullptr);
  if (std::optional<Record> landed = landedBefore(PendingChange<Record>::Kind::Insert, {}, values)) {
    inserted(landed->key);
    landed->recNo = numberAfterCommit(landed->key);
    return *landed;
  }
  const Statement& statement = insertStatement(included);
  Record stored;
  inTransaction(
      [&] {
        StatementRun run(statement, context_);
        int index = 1;
        for (size_t i = 0; i < values.size(); ++i) {
          if (schema_.writable[i] && included[i]) {
            index = run.bind(index, values[i]);
          }
        }
        // RETURNING gives the row as stored, defaults and assigned key included.
        if (!run.step()) {
          throw EngineError(kErrSql, "The table did not store the record.", context_);
        }
        stored = recordFrom(run);
        while (run.step()) {
        }
      },
      [&] { return holdsAsWritten(stored); },
      [&] {
        unsettled_.keep(PendingChange<Record>::Kind::Insert, {}, values, stored);
      });
  inserted(stored.key);
  stored.recNo = numberAfterCommit(stored.key);
  return stored;
}

Record SqliteTable::update(const Record& old, const Row& values) {
  requireWritable();
  assert(values.size() == schema_.fields.size());
  assert(static_cast<int>(old.key.size()) == schema_.keySize());
  requireSettable(values, &old.values);
  Record stored;
  if (std::optional<Record> landed = landedBefore(PendingChange<Record>::Kind::Update, old.key, values)) {
    stored = std::move(*landed);
  } else {
    inTransaction(
        [&] {
          // The post changes only the record as it was read: another writer's change since fails it.
          const std::vector<Record> now = fetch(read_, &old.key, -1);
          if (now.empty()) {
            throw EngineError(kErrRecordDeleted, kTextRecordDeleted, context_);
          }
          if (now.front().values != old.values) {
            throw EngineError(kErrRecordChanged, kTextRecordChanged, context_);
          }
          StatementRun run(update_, context_);
          int index = 1;
          for (size_t i = 0; i < values.size(); ++i) {
            if (schema_.writable[i]) {
              index = run.bind(index, values[i]);
            }
          }
          run.bind(index, old.key);
          if (!run.step()) {
            throw EngineError(kErrRecordDeleted, kTextRecordDeleted, context_);
          }
          stored = recordFrom(run);
          while (run.step()) {
          }
        },
        [&] { return holdsAsWritten(stored); },
        [&] {
          unsettled_.keep(PendingChange<Record>::Kind::Update, old.key, values, stored);
        });
  }
  // Same key, same place: the caller's number stands (0 when it had none).
  if (stored.key == old.key) {
    stored.recNo = old.recNo;
  } else {
    removed(old.key);
    inserted(stored.key);
    stored.recNo = numberAfterCommit(stored.key);
  }
  return stored;
}

bool SqliteTable::remove(const Record& record) {
  requireWritable();
  unsettled_.reset();
  // A record that another program is editing is not deleted from under it.
  const bool held = locks_.holds(record.key);
  locks_.lock(record.key);
  const bool gone = removeUnderLock(
      held,
      [&] {
        bool changed = false;
        inTransaction(
            [&] {
              StatementRun run(remove_, context_);
              run.bind(1, record.key);
              run.step();
              changed = sqlite3_changes(db_.get()) > 0;
            },
            [&] { return fetch(read_, &record.key, -1).empty(); }, [] {});
        return changed;
      },
      [&] { locks_.unlock(record.key); });
  if (gone) {
    removed(record.key);
  }
  return gone;
}

bool folderWritable(const fs::path& file) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

int openFlags(bool readOnly) {
  return (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_EXRESCODE;
}

// Opens the connection; the result code of the open, with the handle in `db` either way.
int openConnection(const fs::path& file, bool readOnly, Connection& db) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, openFlags(readOnly), nullptr);
  db = Connection(handle);
  return rc;
}

// Garbage fails at the open or the first read of the schema: report a generic SQL failure there
// as a file that is not a table; the other errors (busy, unreadable, no such table) say more.
[[noreturn]] void rethrowOpenFailure(const EngineError& e, const std::string& context) {
  if (e.code() != kErrSql && e.code() != kErrNotADatabase) {
    throw e;
  }
  std::vector<ErrorEntry> entries{{"The file is not a database table.", context}};
  if (e.code() != kErrNotADatabase) {
    entries.insert(entries.end(), e.entries().begin(), e.entries().end());
  }
  throw EngineError(kErrNotADatabase, std::move(entries));
}

}  // namespace

std::unique_ptr<Cursor> openSqliteTable(const fs::path& file, OpenMode mode) {
  const std::string context = file.string();
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      throw EngineError(kErrTableMissing, "Table does not exist.", context);
    }
    throw EngineError(kErrIo, "Cannot read the table's file: " + std::string(std::strerror(errno)), context);
  }
  if (!S_ISREG(st.st_mode)) {
    throw EngineError(kErrNotADatabase, "The file is not a database table.", context);
  }
  // Permission bits do not stop root, hence the explicit look at them besides access().
  bool readOnly = mode == OpenMode::ReadOnly || (st.st_mode & 0222) == 0 || access(file.c_str(), W_OK) != 0 ||
                  !folderWritable(file);
  Connection db;
  int rc = openConnection(file, readOnly, db);
  if (!readOnly && ((rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN)) {
    readOnly = true;
    rc = openConnection(file, true, db);
  }
  try {
    if (rc != SQLITE_OK) {
      throw sqliteError(db.get(), rc, context);
    }
    const bool encrypted = holdsEncryptedFile(db.get());
    if (encrypted) {
      db = openEncrypted(file, openFlags(readOnly), context);
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
      readOnly = true;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    TableSchema schema = readTableSchema(db.get(), file.stem().string(), context);
    // The file's journal mode, like every persistent setting, is the file's own and stays as
    // it is: a WAL file is worked with in WAL. FULL sync (this connection only) makes each
    // commit durable on return, in either mode.
    db.exec("PRAGMA synchronous=FULL", context);
    return std::make_unique<SqliteTable>(std::move(db), file, FileInode{st.st_dev, st.st_ino}, std::move(schema),
                                         readOnly, encrypted);
  } catch (const EngineError& e) {
    rethrowOpenFailure(e, context);
  }
}

}  // namespace engine
