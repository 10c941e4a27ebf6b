#pragma once
// The engine's table cursor on a PostgreSQL table.
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/postgres/pg_session.h"

namespace engine {

// Opens the table that `tableName` names on the server ("Almazi.db" names almazi: the extension
// dropped, the name folded as the server folds unquoted names; a table whose quoted name
// differs only in case is found too), through its primary key. A table the user may not change,
// a view or a table without a primary key opens read-only. Throws EngineError.
std::unique_ptr<Cursor> openPgTable(std::shared_ptr<PgSession> session, const std::string& tableName, OpenMode mode);

// The table name a table name stands for on the server: without a ".db" extension, lower case.
std::string serverTableName(const std::string& tableName);

}  // namespace engine
