#pragma once
// What each driver (engine/sqlite/, engine/postgres/) implements. The database, the statement
// and the table reader of the engine's face reach their driver only through these; the driver
// is chosen once, from the alias's `driver` key, in driver_registry.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/table_reader.h"

namespace engine {

// An SQL statement prepared by a driver, run many times (see query_statement.h).
class DriverStatement {
 public:
  struct Counts {
    std::uint64_t executions = 0;       // runs asked for, by open() or execute()
    std::uint64_t statementRuns = 0;    // of those, the runs that reached the database
    std::uint64_t ownWriteUpdates = 0;  // answers brought up to date from our own writes
  };

  virtual ~DriverStatement() = default;
  virtual std::unique_ptr<Cursor> open() = 0;
  virtual void execute() = 0;
  // The table names attached so far, as the statement spells them; none on a driver that attaches nothing.
  virtual const std::vector<std::string>& attachedTables() const;
  const Counts& counts() const { return counts_; }

 protected:
  Counts counts_;
};

// A database opened by a driver: the place its tables are in.
class Driver {
 public:
  virtual ~Driver() = default;
  // Opens a table through its default index; throws EngineError.
  virtual std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode) const = 0;
  // Prepares a statement on a connection of its own; throws EngineError.
  virtual std::unique_ptr<DriverStatement> prepare(const std::string& sql) const = 0;
  // What a reader of the table on another thread opens (see table_reader.h); throws EngineError.
  virtual ReaderSource readerSource(const std::string& tableName) const = 0;
};

}  // namespace engine
