#pragma once
// The engine's table cursor on an SQLite file ("<name>.db" holding the table <name>).
#include <filesystem>
#include <memory>

#include "engine/cursor.h"

namespace engine {

// Opens the table in `file` through its default index: its primary key, or its rowid when it
// declares none. Falls back to read-only when the file or its folder cannot be written.
// Throws EngineError: kErrTableMissing, kErrNotADatabase, kErrNoSuchTable and SQLite's errors.
std::unique_ptr<Cursor> openSqliteTable(const std::filesystem::path& file, OpenMode mode);

}  // namespace engine
