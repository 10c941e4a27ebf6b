#pragma once
// The table reader of the PostgreSQL driver: a connection of its own with the session's
// parameters; the find's match is SQL the server runs (see README, "Find on a server").
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/table_reader.h"

namespace engine {

// Connects and finds the table as the table's open does; throws EngineError.
std::unique_ptr<TableReader> openPgReader(const ReaderSource& source);

}  // namespace engine
