#include "engine/driver_registry.h"

#include <string_view>

#include "engine/engine_error.h"
#include "engine/postgres/pg_driver.h"
#include "engine/postgres/pg_reader.h"
#include "engine/sqlite/sample_table.h"
#include "engine/sqlite/sqlite_driver.h"

namespace engine {
namespace {

// Each driver by its key in the alias configuration: adding a driver is one row here.
struct DriverEntry {
  std::string_view key;
  std::shared_ptr<const Driver> (*open)(const AliasDefinition&);
  std::unique_ptr<TableReader> (*openReader)(const ReaderSource&);
};

constexpr DriverEntry kDrivers[] = {
    {kSqliteDriverKey, openSqliteDriver, openSqliteDriverReader},
    {kPgDriverKey, openPgDriver, openPgReader},
};

const DriverEntry& entryFor(const std::string& key, const std::string& context) {
  for (const DriverEntry& entry : kDrivers) {
    if (entry.key == key) {
      return entry;
    }
  }
  throw EngineError(kErrUnknownAlias, "Unknown database driver: " + key, context);
}

}  // namespace

const std::vector<std::string>& DriverStatement::attachedTables() const {
  static const std::vector<std::string> kNone;
  return kNone;
}

std::shared_ptr<const Driver> openDriver(const AliasDefinition& alias) {
  // The engine's session: SQLite's own start-up, once per process, whichever driver the alias names.
  startSqlite();
  return entryFor(alias.driver, alias.source).open(alias);
}

std::unique_ptr<TableReader> openDriverReader(const ReaderSource& source) {
  return entryFor(source.driver, source.context).openReader(source);
}

void seedSampleTable(const std::filesystem::path& file) { writeSampleTable(file); }

}  // namespace engine
