#pragma once
// A database: an alias resolved to a folder and a driver, which opens the folder's tables.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/alias_config.h"
#include "engine/cursor.h"

namespace engine {

class Database {
 public:
  // Resolves the alias (see alias_config.h); throws EngineError.
  static Database open(const std::string& aliasName);
  // A database on a folder directly, without an alias.
  static Database atFolder(const std::filesystem::path& folder, std::string name = {});

  const std::string& name() const { return name_; }
  const std::filesystem::path& folder() const { return folder_; }

  // The file a table name stands for: "Almazi.db" names the file of that name in the folder,
  // matched without regard to case. Throws EngineError when the name has no ".db" extension.
  std::filesystem::path tableFile(const std::string& tableName) const;

  // Opens a table through its default index. ReadWrite falls back to read-only when the file
  // cannot be written (the cursor then answers canModify() false). Throws EngineError.
  std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode = OpenMode::ReadWrite) const;

 private:
  Database(std::string name, std::filesystem::path folder) : name_(std::move(name)), folder_(std::move(folder)) {}
  std::string name_;
  std::filesystem::path folder_;
};

}  // namespace engine
