#include "engine/table_reader.h"

#include "engine/database.h"
#include "engine/postgres/pg_reader.h"
#include "engine/postgres/pg_session.h"
#include "engine/sqlite/sqlite_reader.h"

namespace engine {

ReaderSource readerSource(const Database& database, const std::string& tableName) {
  ReaderSource source;
  source.tableName = tableName;
  if (database.server()) {
    source.server = database.server()->connectionParameters();
    source.context = database.server()->context();
  } else {
    source.file = database.tableFile(tableName);
    source.context = source.file.string();
  }
  return source;
}

std::unique_ptr<TableReader> openTableReader(const ReaderSource& source) {
  if (!source.server.empty()) {
    return openPgReader(source);
  }
  return openSqliteReader(source.file);
}

}  // namespace engine
