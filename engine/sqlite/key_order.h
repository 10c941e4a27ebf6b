#pragma once
// The order of records' keys as SQLite sorts them in the cursor's ORDER BY: NULL first, then
// numbers by value, text by the column's collation, blobs by their bytes; keys of several
// columns column by column.
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "engine/sqlite/sqlite_statement.h"
#include "engine/sqlite/table_schema.h"
#include "engine/value.h"

namespace engine {

class KeyOrder {
 public:
  KeyOrder() = default;
  // Reads each key column's collation; `db` must outlive the order.
  KeyOrder(sqlite3* db, const TableSchema& schema);

  // Negative, zero or positive as a sorts before, with or after b. Throws EngineError only
  // when SQLite fails to compare two texts.
  int compare(const RecordKey& a, const RecordKey& b) const;

 private:
  int compareValues(const Value& a, const Value& b, size_t column) const;
  int compareTexts(const std::string& a, const std::string& b, size_t column) const;

  sqlite3* db_ = nullptr;
  std::string context_ = "key order";
  bool utf8_ = true;
  std::vector<std::string> collations_;                   // per key column; "BINARY" when none is declared
  mutable std::map<std::string, Statement> textCompare_;  // by collation
};

}  // namespace engine
