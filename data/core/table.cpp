/*
 * Opens a TTable's cursor on its table, in the database its alias resolves to.
 */
#include "data/core/table.h"

#include "engine/database.h"

namespace core {

TTable::~TTable() { CloseQuietly(); }

std::unique_ptr<engine::Cursor> TTable::CreateCursor() {
  engine::Database database = engine::Database::open(databaseName_);
  return database.openTable(tableName_);
}

}  // namespace core
