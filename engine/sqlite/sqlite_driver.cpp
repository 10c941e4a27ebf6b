/*
 * Binds the SQLite driver to one database folder: opening a table, preparing a statement and
 * describing a reader source each turn a table name into a file of that folder through
 * tableFileIn. A reader source carries the file's path under kFileKey, and openSqliteDriverReader
 * takes it back from there, so both sides depend on that one key. startSqlite runs SQLite's
 * process-wide initialisation and turns its failure into an engine error.
 */
#include "engine/sqlite/sqlite_driver.h"

#include <sqlite3.h>

#include "engine/engine_error.h"
#include "engine/paths.h"
#include "engine/sqlite/sqlite_query.h"
#include "engine/sqlite/sqlite_reader.h"
#include "engine/sqlite/sqlite_table.h"
#include "engine/text_util.h"

namespace engine {
namespace {

// The reader source's key for the table's file.
constexpr const char* kFileKey = "file";

class SqliteDriver final : public Driver {
 public:
  explicit SqliteDriver(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode) const override {
    return openSqliteTable(tableFileIn(folder_, tableName), mode);
  }

  std::unique_ptr<DriverStatement> prepare(const std::string& sql) const override {
    return std::make_unique<SqliteQuery>(folder_, sql);
  }

  ReaderSource readerSource(const std::string& tableName) const override {
    const std::filesystem::path file = tableFileIn(folder_, tableName);
    // The file's path goes into the parameters, where openSqliteDriverReader looks for it, and
    // into the source's last field as well.
    return {std::string(kSqliteDriverKey), tableName, {{kFileKey, file.string()}}, file.string()};
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

void startSqlite() {
  if (const int rc = sqlite3_initialize(); rc != SQLITE_OK) {
    throw initializationError(sqlite3_errstr(rc));
  }
}

std::shared_ptr<const Driver> openSqliteDriver(const AliasDefinition& alias) {
  return std::make_shared<SqliteDriver>(alias.path);
}

std::unique_ptr<TableReader> openSqliteDriverReader(const ReaderSource& source) {
  // The first parameter with the file key is used; a source without one is refused as a missing
  // table.
  for (const auto& [key, value] : source.parameters) {
    if (key == kFileKey) {
      return openSqliteReader(value);
    }
  }
  throw EngineError(kErrTableMissing, "No table file given for " + source.tableName, source.context);
}

std::filesystem::path tableFileIn(const std::filesystem::path& folder, const std::string& tableName) {
  const std::filesystem::path name(tableName);
  // Only a bare name ending in .db, in any case, passes: "sub/T.db" or "T.txt" throws before the
  // folder is searched.
  if (!equalsIgnoringCase(name.extension().string(), ".db") || name.has_parent_path()) {
    throw EngineError(kErrTableMissing,
                      {{"Not a table name: " + tableName, (folder / name).string()},
                       {"A table is a file in the database folder named with the extension .db.", {}}});
  }
  return findFileIgnoringCase(folder, tableName);
}

}  // namespace engine
