#include "engine/database.h"

#include <sqlite3.h>

#include "engine/engine_error.h"
#include "engine/paths.h"
#include "engine/postgres/pg_session.h"
#include "engine/postgres/pg_table.h"
#include "engine/sqlite/sqlite_table.h"
#include "engine/text_util.h"

namespace engine {

Database Database::open(const std::string& aliasName) {
  // The engine's session: SQLite's own start-up, once per process.
  if (const int rc = sqlite3_initialize(); rc != SQLITE_OK) {
    throw initializationError(sqlite3_errstr(rc));
  }
  AliasDefinition alias = resolveAlias(aliasName);
  if (alias.driver == "postgres") {
    return Database(alias.name, {}, PgSession::forAlias(alias));
  }
  return Database(alias.name, alias.path);
}

Database Database::atFolder(const std::filesystem::path& folder, std::string name) {
  return Database(name.empty() ? folder.string() : std::move(name), folder);
}

std::filesystem::path Database::tableFile(const std::string& tableName) const {
  const std::filesystem::path name(tableName);
  if (!equalsIgnoringCase(name.extension().string(), ".db") || name.has_parent_path()) {
    throw EngineError(kErrTableMissing,
                      {{"Not a table name: " + tableName, (folder_ / name).string()},
                       {"A table is a file in the database folder named with the extension .db.", {}}});
  }
  return findFileIgnoringCase(folder_, tableName);
}

std::unique_ptr<Cursor> Database::openTable(const std::string& tableName, OpenMode mode) const {
  if (server_) {
    return openPgTable(server_, tableName, mode);
  }
  return openSqliteTable(tableFile(tableName), mode);
}

}  // namespace engine
