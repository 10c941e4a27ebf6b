/*
 * Hands both steps of opening a table reader to drivers: the database's own driver builds the
 * source, and openDriverReader opens it.
 */
#include "engine/table_reader.h"

#include "engine/database.h"
#include "engine/driver_registry.h"

namespace engine {

ReaderSource readerSource(const Database& database, const std::string& tableName) {
  return database.driver().readerSource(tableName);
}

std::unique_ptr<TableReader> openTableReader(const ReaderSource& source) { return openDriverReader(source); }

}  // namespace engine
