#pragma once
// Owning handles for SQLite connections and statements, and the translation of SQLite's
// result codes into EngineError.
//
// A Statement is prepared once and kept. Each use goes through a StatementRun, which binds,
// steps and, when it goes out of scope, resets the statement and clears its bindings, so that
// no statement stays stepped (and no read transaction stays open) after a call returns.
#include <sqlite3.h>

#include <cstdint>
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
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(Connection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }
  // Runs SQL that returns nothing of interest; throws sqliteError.
  void exec(const char* sql, const std::string& context) const;

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement() = default;
  // Prepares `sql` for repeated use; throws sqliteError.
  Statement(sqlite3* db, const std::string& sql, const std::string& context);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One execution of a prepared statement. Bound text and blobs are not copied: they must
// outlive the run, which holds because the run ends (and clears its bindings) first.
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
};

}  // namespace engine
