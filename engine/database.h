#pragma once
// A database: an alias resolved to a driver and a place, which opens its tables. The place is a
// folder of table files, or a server connection shared by every Database of that alias in the
// process while any of them is open.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/alias_config.h"
#include "engine/cursor.h"

namespace engine {

class Driver;

class Database {
 public:
  // Resolves the alias (see alias_config.h) and opens it with the driver its `driver` key names:
  // for a server, connects (asking for the password through the login prompt when the alias
  // names a user); throws EngineError.
  static Database open(const std::string& aliasName);
  // A database on a folder of table files directly, without an alias.
  static Database atFolder(const std::filesystem::path& folder, std::string name = {});

  const std::string& name() const { return name_; }

  // Opens a table through its default index. ReadWrite falls back to read-only when the table
  // cannot be written (the cursor then answers canModify() false). Throws EngineError.
  std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode = OpenMode::ReadWrite) const;

  // The driver that opened it, through which the engine's statements and readers reach it.
  const Driver& driver() const { return *driver_; }

 private:
  Database(std::string name, std::shared_ptr<const Driver> driver)
      : name_(std::move(name)), driver_(std::move(driver)) {}
  std::string name_;
  std::shared_ptr<const Driver> driver_;
};

}  // namespace engine
