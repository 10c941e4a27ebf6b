#pragma once
// A query's first row brought up to date from the few rows that changed, without running the
// statement: for a statement whose answer for a row depends on that row alone (simple_select.h)
// and that reads its one table in rowid order, the first row is the matching row of least
// rowid, so only the old first row and the changed rows before it need looking at.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sqlite/sqlite_statement.h"
#include "engine/value.h"

namespace engine {

class RowAnswer {
 public:
  // For `statement`, prepared from `sql` on `db`, reading the table attached as `schema`
  // whose columns the statement sees as `columns` (a select list over that table, read at the
  // table's schema version `version`). Nothing when the statement is not of that kind, SQLite
  // cannot show it is, or the table's schema is no longer at `version`.
  static std::unique_ptr<RowAnswer> of(sqlite3* db, sqlite3_stmt* statement, const std::string& sql,
                                       const std::string& schema, const std::string& columns, std::int64_t version,
                                       const std::string& context);

  ~RowAnswer();
  RowAnswer(const RowAnswer&) = delete;
  RowAnswer& operator=(const RowAnswer&) = delete;

  // The table's schema version when this was set up: a later one may read another way.
  std::int64_t schemaVersion() const { return schemaVersion_; }
  // The first row now, given the first row before the rows with the rowids `changed` changed;
  // nothing when that cannot be told (the old first row left the answer, or shows no rowid).
  // Throws EngineError.
  std::optional<std::optional<Row>> after(const std::optional<Row>& first, std::vector<std::int64_t> changed);

 private:
  RowAnswer(sqlite3* db, Statement match, int columns, int rowidColumn, std::int64_t schemaVersion,
            std::string context);
  std::optional<Row> rowAt(std::int64_t rowid);

  sqlite3* db_;
  Statement match_;  // the statement's answer for the row of one rowid, through a view of ours
  int columns_;
  int rowidColumn_;  // the column that shows the rowid, or -1
  std::int64_t schemaVersion_;
  std::string context_;
};

}  // namespace engine
