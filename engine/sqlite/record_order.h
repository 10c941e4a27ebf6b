#pragma once
// The one order of a table's records: the order of the moves, of the record numbers and of any
// sample of the key order.
//
// Records are ordered by the primary key's columns, ascending, each NULL before every value as
// SQLite sorts them; a rowid table whose key may hold NULL (SQLite lets a key that is not the
// rowid do so) is ordered by its rowid after the key, which makes the order total and lets a
// record with a NULL key be found again. A table without a primary key is in rowid order.
//
// A seek is one or more steps, each an ordered range of the key's index: with no NULL possible
// it is one row-value comparison, else one step per column of the order.
#include <string>
#include <vector>

#include "engine/sqlite/table_schema.h"
#include "engine/value.h"

namespace engine {

class RecordOrder {
 public:
  explicit RecordOrder(const TableSchema& schema);

  // The columns of the order as SQL, first to last; a record's key holds their values.
  const std::vector<std::string>& columns() const { return columns_; }
  // Whether a column of the order may hold NULL.
  bool nullable() const { return nullable_; }

  // "ORDER BY" the columns from `from` on, ascending or descending.
  std::string orderBy(bool descending, size_t from = 0) const;
  // "WHERE ..." matching the record with the key given as parameters, one per column.
  std::string matchKey() const;

  struct Step {
    std::string where;           // "WHERE ..."
    size_t orderFrom;            // the step's records are in the order of the columns from here
    std::vector<size_t> params;  // the anchor's values to bind, by column
  };
  // The steps that give, in order, the records after (forward) or before (backward) the key.
  // Backward steps give their records nearest first (descending).
  std::vector<Step> seek(const RecordKey& anchor, bool forward) const;

 private:
  std::vector<std::string> columns_;
  std::vector<bool> columnNullable_;
  bool nullable_ = false;
};

}  // namespace engine
