#pragma once
// The SQLite driver: a database is a folder of table files, one table to a ".db" file.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/alias_config.h"
#include "engine/driver.h"

namespace engine {

inline constexpr std::string_view kSqliteDriverKey = "sqlite";

// SQLite's own start-up, once per process; throws EngineError (kErrInitFailed) when it fails.
void startSqlite();

// The database on the alias's folder.
std::shared_ptr<const Driver> openSqliteDriver(const AliasDefinition& alias);
// A reader of the table file of a source made by this driver.
std::unique_ptr<TableReader> openSqliteDriverReader(const ReaderSource& source);

// The file a table name stands for in `folder`: "Almazi.db" names the file of that name there,
// matched without regard to case. Throws EngineError when the name has no ".db" extension.
std::filesystem::path tableFileIn(const std::filesystem::path& folder, const std::string& tableName);

}  // namespace engine
