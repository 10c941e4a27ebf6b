/*
 * Reads one table file on a read-only connection of its own, either to find the next row that
 * matches a request or to pass every row in the table's record order. Both paths fill the shared
 * slots_ buffer, one Value per field, through assign, which keeps text buffers from row to row.
 * Both publish progress to visited_ with relaxed stores every kVisitedStride rows. find does its
 * matching through the SQL function almazi_match, which reaches back into the reader through
 * request_, so request_ points at a live request only while a find runs. After interrupt every
 * pass throws kErrInterrupted until clearInterrupt is called.
 */
#include "engine/sqlite/sqlite_reader.h"

#include <sqlite3.h>

#include "engine/sqlite/record_order.h"
#include "engine/sqlite/sqlite_statement.h"
#include "engine/sqlite/table_cipher.h"
#include "engine/sqlite/table_schema.h"
#include "engine/text_util.h"

namespace engine {
namespace {

// A pass reads; a writer waits this long at most for it, as for any other reader.
constexpr int kBusyTimeoutMs = 1000;
// Progress is published once per this many rows rather than on each one.
constexpr std::int64_t kVisitedStride = 1024;

// Fills `slot` with the SQL value, reusing the slot's text buffer where it holds one.
void assign(Value& slot, sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      slot = static_cast<std::int64_t>(sqlite3_value_int64(v));
      break;
    case SQLITE_FLOAT:
      slot = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      const auto n = static_cast<size_t>(sqlite3_value_bytes(v));
      // A slot that already holds a string keeps its allocation; any other alternative is replaced
      // by a new string.
      if (auto* s = std::get_if<std::string>(&slot)) {
        s->assign(text, n);
      } else {
        slot = std::string(text, n);
      }
      break;
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_value_blob(v));
      slot = Bytes{std::vector<unsigned char>(data, data + sqlite3_value_bytes(v))};
      break;
    }
    // NULL, like any type code not listed above, leaves the slot empty.
    default:
      slot = std::monostate{};
  }
}

class SqliteReader final : public TableReader {
 public:
  SqliteReader(Connection db, std::string context, TableSchema schema)
      : db_(std::move(db)), context_(std::move(context)), schema_(std::move(schema)), order_(schema_) {
    // The reader is the function's user data, so matchFunction reaches the current request and
    // slots; SQLITE_DIRECTONLY allows the function only in top-level SQL, not in the file's
    // triggers or views.
    const int rc = sqlite3_create_function_v2(db_.get(), "almazi_match", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                              &SqliteReader::matchFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      throw sqliteError(db_.get(), rc, context_);
    }
    // One slot per field, in field order, so a column number from a request addresses both the
    // field and its slot.
    slots_.resize(schema_.fields.size());
  }

  const std::vector<FieldDef>& fields() const override { return schema_.fields; }

  std::optional<FindHit> find(const FindRequest& request) override {
    visited_.store(0, std::memory_order_relaxed);
    count_ = 0;
    request_ = &request;
    std::vector<std::string> terms;
    for (int c : request.columns) {
      terms.push_back("almazi_match(" + std::to_string(c) + ", " + quoteIdentifier(schema_.fields.at(c).name) + ")");
    }
    // Columns {0, 2} give "(almazi_match(0, <column 0>) OR almazi_match(2, <column 2>))"; no
    // columns give "(0)", which matches nothing and calls no function.
    const std::string match = "(" + (terms.empty() ? std::string("0") : joined(terms, " OR ")) + ")";
    std::vector<RecordOrder::Step> steps;
    // With a starting key, RecordOrder splits the search from it into steps, tried in turn until
    // one yields a row; without one, a single step covers the whole table.
    if (request.from) {
      steps = order_.seek(*request.from, request.forward);
    } else {
      steps.push_back({"WHERE 1", 0, {}});
    }
    for (const RecordOrder::Step& step : steps) {
      // The order key's columns come first and the fields after, and LIMIT 1 stops at the first
      // match in the requested direction.
      const std::string sql = "SELECT " + selectList() + " FROM " + quoteIdentifier(schema_.name) + " " + step.where +
                              " AND " + match + " " + order_.orderBy(!request.forward, step.orderFrom) + " LIMIT 1";
      Statement statement(db_.get(), sql, context_);
      StatementRun run(statement, context_);
      int index = 1;
      for (size_t p : step.params) {
        // Each step lists the parts of the starting key it binds; bind's result is where the next
        // one goes.
        index = run.bind(index, request.from->at(p));
      }
      if (stepChecked(run)) {
        FindHit hit;
        const int keySize = static_cast<int>(order_.columns().size());
        // The row splits as selectList built it: the first keySize columns are the record key, the
        // rest the field values.
        for (int i = 0; i < keySize; ++i) {
          hit.key.push_back(run.column(i));
        }
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
          hit.values.push_back(run.column(keySize + static_cast<int>(i)));
        }
        return hit;
      }
    }
    return std::nullopt;
  }

  void forEachRow(const std::function<bool(const Row&)>& row) override {
    visited_.store(0, std::memory_order_relaxed);
    std::vector<std::string> names;
    for (const FieldDef& f : schema_.fields) {
      names.push_back(quoteIdentifier(f.name));
    }
    Statement statement(db_.get(),
                        "SELECT " + joined(names, ", ") + " FROM " + quoteIdentifier(schema_.name) + " " +
                            order_.orderBy(false),
                        context_);
    StatementRun run(statement, context_);
    sqlite3_stmt* stmt = statement.get();
    const int n = static_cast<int>(schema_.fields.size());
    std::int64_t count = 0;
    while (stepChecked(run)) {
      for (int i = 0; i < n; ++i) {
        assign(slots_[i], sqlite3_column_value(stmt, i));
      }
      // After 3000 rows visited_ shows 2048 until the final store below sets it to 3000.
      if (++count % kVisitedStride == 0) {
        visited_.store(count, std::memory_order_relaxed);
        if (stopped()) {
          throw interrupted();
        }
      }
      // The callback gets the shared slots, overwritten by the next row, so it must copy what it
      // keeps; returning false ends the pass without the final count.
      if (!row(slots_)) {
        return;
      }
    }
    visited_.store(count, std::memory_order_relaxed);
  }

  void interrupt() override {
    stop_.store(true, std::memory_order_relaxed);
    // stop_ is set before SQLite is interrupted, so the failing step is reported as an
    // interruption, not as an SQLite error.
    sqlite3_interrupt(db_.get());
  }
  void clearInterrupt() override { stop_.store(false, std::memory_order_relaxed); }

 private:
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  EngineError interrupted() const { return EngineError(kErrInterrupted, "The search was stopped.", context_); }

  // One step, an interruption reported as such rather than as SQLite's failure.
  bool stepChecked(StatementRun& run) {
    if (stopped()) {
      throw interrupted();
    }
    try {
      return run.step();
    } catch (const EngineError&) {
      if (stopped()) {
        throw interrupted();
      }
      throw;
    }
  }

  std::string selectList() const {
    std::vector<std::string> names = order_.columns();
    for (const FieldDef& f : schema_.fields) {
      names.push_back(quoteIdentifier(f.name));
    }
    return joined(names, ", ");
  }

  static void matchFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* self = static_cast<SqliteReader*>(sqlite3_user_data(ctx));
    const int column = sqlite3_value_int(argv[0]);
    // Counting only the first requested column's calls counts rows, not calls, when several
    // columns are searched; the columns are never empty here, as find then puts no call in its
    // condition.
    if (column == self->request_->columns.front() && ++self->count_ % kVisitedStride == 0) {
      self->visited_.store(self->count_, std::memory_order_relaxed);
    }
    if (self->stopped()) {
      // The error fails the running step, and stepChecked, seeing stop_, turns it into
      // kErrInterrupted.
      sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
      return;
    }
    // The argument passes through the column's slot so text reuses its buffer, and the request's
    // matches sees the slot.
    Value& slot = self->slots_.at(static_cast<size_t>(column));
    assign(slot, argv[1]);
    sqlite3_result_int(ctx, self->request_->matches(column, slot) ? 1 : 0);
  }

  Connection db_;
  std::string context_;
  TableSchema schema_;
  RecordOrder order_;
  std::vector<Value> slots_;  // per column, reused from row to row
  const FindRequest* request_ = nullptr;
  std::int64_t count_ = 0;
  std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<TableReader> openSqliteReader(const std::filesystem::path& file) {
  const std::string context = file.string();
  sqlite3* handle = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
  Connection db(handle);
  if (rc != SQLITE_OK) {
    throw sqliteError(db.get(), rc, context);
  }
  if (holdsEncryptedFile(db.get())) {
    db = openEncryptedWithKnownKey(file, flags, context);
  }
  // Extended codes and the busy wait are set on whichever connection is kept, the plain one or the
  // encrypted one.
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // The table is named after the file's stem: "T.db" is read as table "T".
  TableSchema schema = readTableSchema(db.get(), file.stem().string(), context);
  return std::make_unique<SqliteReader>(std::move(db), context, std::move(schema));
}

}  // namespace engine
