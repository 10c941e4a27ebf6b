/*
 * Database's factories turn an alias, or a bare folder, into a driver through openDriver;
 * openTable hands each table request straight to that driver.
 */
#include "engine/database.h"

#include "engine/driver_registry.h"

namespace engine {

Database Database::open(const std::string& aliasName) {
  const AliasDefinition alias = resolveAlias(aliasName);
  return Database(alias.name, openDriver(alias));
}

Database Database::atFolder(const std::filesystem::path& folder, std::string name) {
  // With no name given, the folder's path serves both as the database's name and as the sqlite
  // definition's name.
  std::string shown = name.empty() ? folder.string() : std::move(name);
  return Database(shown, openDriver({shown, "sqlite", folder, "a folder opened directly", {}}));
}

std::unique_ptr<Cursor> Database::openTable(const std::string& tableName, OpenMode mode) const {
  return driver_->openTable(tableName, mode);
}

}  // namespace engine
