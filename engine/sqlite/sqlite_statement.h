#pragma once
// Owning handles for SQLite connections and statements, and the translation of SQLite's
// result codes into EngineError.
//
// A Statement is prepared once and kept. Each use goes through a StatementRun, which binds,
// steps and, when it goes out of scope, resets the statement and clears its bindings, so that
// no statement stays stepped (and no read transaction stays open) after a call returns.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_error.h"
#include "engine/value.h"

namespace engine {

// The engine's error for a failed SQLite call on `db` (which may be null), with `context`
// (the table's file) as the entry's context.
EngineError sqliteError(sqlite3* db, int rc, const std::string& context);

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* get() const { return db_.get(); }
  // Runs SQL that returns nothing of interest; throws sqliteError.
  void exec(const char* sql, const std::string& context) const;

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
 public:
  Statement() = default;
  // Prepares `sql` for repeated use; throws sqliteError.
  Statement(sqlite3* db, const std::string& sql, const std::string& context);

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// One execution of a prepared statement. Bound text and blobs are copied, so a bound value
// may be a temporary.
class StatementRun {
 public:
  StatementRun(const Statement& statement, const std::string& context);
  ~StatementRun();
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;

  // Binds parameter `index` (from 1); returns the next index.
  int bind(int index, const Value& value);
  int bind(int index, const std::vector<Value>& values);
  // True with a row to read, false when done; throws sqliteError.
  bool step();
  Value column(int i) const;
  std::int64_t columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

 private:
  sqlite3_stmt* stmt_;
  const std::string& context_;
  bool stepped_ = false;  // a step was made: its rows may have been taken
};

}  // namespace engine
