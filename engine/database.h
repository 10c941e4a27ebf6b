#pragma once
// A database: an alias resolved to a driver and a place, which opens its tables. On the SQLite
// driver the place is a folder of table files; on the PostgreSQL driver a server connection,
// shared by every Database of that alias in the process while any of them is open.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/alias_config.h"
#include "engine/cursor.h"

namespace engine {

class PgSession;

class Database {
 public:
  // Resolves the alias (see alias_config.h) and, for a server, connects (asking for the password
  // through the login prompt when the alias names a user); throws EngineError.
  static Database open(const std::string& aliasName);
  // A database on a folder directly, without an alias.
  static Database atFolder(const std::filesystem::path& folder, std::string name = {});

  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_; }  // empty on a server
  // The server connection; null on the SQLite driver.
  const std::shared_ptr<PgSession>& server() const { return server_; }

  // REQUIRES: !server(). The file a table name stands for: "Almazi.db" names the file of that name in the folder,
  // matched without regard to case. Throws EngineError when the name has no ".db" extension.
  std::filesystem::path tableFile(const std::string& tableName) const;

  // Opens a table through its default index. ReadWrite falls back to read-only when the file
  // cannot be written (the cursor then answers canModify() false). Throws EngineError.
  std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode = OpenMode::ReadWrite) const;

 private:
  Database(std::string name, std::filesystem::path folder, std::shared_ptr<PgSession> server = nullptr)
      : name_(std::move(name)), folder_(std::move(folder)), server_(std::move(server)) {}
  std::string name_;
  std::filesystem::path folder_;
  std::shared_ptr<PgSession> server_;
};

}  // namespace engine
