#pragma once
// Where a table's reader (engine/table_reader.h) reads the table of a TTable from: its
// database, resolved again from its alias, and its table name.
#include "data/core/table.h"
#include "engine/table_reader.h"

namespace core {

// Throws EDBEngineError when the alias or the table cannot be resolved.
engine::ReaderSource ReaderSourceOf(const TTable& table);

}  // namespace core
