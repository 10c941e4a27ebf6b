#pragma once
// The table reader of the SQLite driver: the table's file opened read-only on a connection of
// its own, the find's match an SQL function registered on that connection.
#include <filesystem>
#include <memory>

#include "engine/table_reader.h"

namespace engine {

// Throws EngineError as the table's open does.
std::unique_ptr<TableReader> openSqliteReader(const std::filesystem::path& file);

}  // namespace engine
