#include "data/core/reader_source.h"

#include "data/core/exceptions.h"
#include "engine/database.h"

namespace core {

engine::ReaderSource ReaderSourceOf(const TTable& table) {
  return EngineCall([&] {
    // A server's session is shared per alias: this finds the open one and asks for no login.
    const engine::Database database = engine::Database::open(table.DatabaseName());
    return engine::readerSource(database, table.TableName());
  });
}

}  // namespace core
