#pragma once
// An SQL statement prepared once on a database and run many times, by the database's driver.
//
// The statement runs on a connection of its own. On a folder of table files its unqualified
// table names are resolved to the folder's ".db" files, without regard to case; a read-only
// statement compares string columns that hold numbers as numbers, and is answered from its last
// run while no table it reads changed. On a server it runs there, its text unchanged. Every run
// ends before it returns, so an open query never blocks a writer in this or another process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"

namespace engine {

class Database;
class DriverStatement;

class QueryStatement {
 public:
  // Prepares `sql` on a fresh connection of the database's driver. Throws EngineError: a table
  // that does not exist (kErrNoSuchTable), or the driver's own error.
  QueryStatement(const Database& database, std::string sql);
  ~QueryStatement();
  QueryStatement(const QueryStatement&) = delete;
  QueryStatement& operator=(const QueryStatement&) = delete;

  const std::string& sql() const { return sql_; }
  // The table names attached so far, as the statement spells them (none on a server).
  const std::vector<std::string>& attachedTables() const;

  // Runs the statement, copies its first row (if any) and ends the run; the cursor is a
  // read-only result of that one row. Throws EngineError when the statement returns no
  // columns (it is not run then) or when the run fails.
  std::unique_ptr<Cursor> open();
  // Runs the statement to completion, keeping nothing of its rows; throws EngineError.
  void execute();

  // How many times this statement has been asked to run, by open() or execute().
  std::uint64_t executions() const;
  // How many of those runs reached the database; the others were answered from the last run.
  std::uint64_t statementRuns() const;
  // How many of the answers from the last run were brought up to date from our own writes.
  std::uint64_t ownWriteUpdates() const;

 private:
  std::string sql_;
  std::unique_ptr<DriverStatement> statement_;
};

}  // namespace engine
