#pragma once
// The SQLite driver's statement (see query_statement.h), prepared once on a folder's database.
//
// The statement runs on a connection of its own. Its unqualified table names are resolved to
// the ".db" files of the database's folder: a name that SQLite does not know is looked up as
// a file whose stem matches it without regard to case, attached under that name, and the
// statement prepared again. The text itself reaches SQLite unchanged.
//
// A read-only statement compares a table's string columns with numbers as numbers: such a
// table is seen through a temporary view of the same name whose string columns compare with
// the NUMERIC_TEXT collation (text that reads as a number compares as that number and after
// any other text), so "YEAR_1>1850" holds for '1900' and not for '900' or 'unknown'.
//
// Every run resets the statement before it returns, so no read transaction stays open between
// runs and an open query never blocks a writer in this or another process.
//
// A read-only statement calling only functions whose answer depends on their arguments is
// answered from its last run while no attached file changed (see query_result_memo.h); a file
// replaced under the connection is attached again before the statement runs. When the only
// change since was our own table connection's, a statement of one table whose answer for a row
// depends on that row alone is brought up to date from the rows written (row_answer.h).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/driver.h"
#include "engine/field_def.h"
#include "engine/sqlite/query_result_memo.h"
#include "engine/sqlite/sqlite_statement.h"

namespace engine {

class RowAnswer;

class SqliteQuery final : public DriverStatement {
 public:
  // Prepares `sql` on a fresh connection, attaching the folder's table files it names.
  // Throws EngineError: a table no file stands for (kErrNoSuchTable), or SQLite's own error.
  SqliteQuery(std::filesystem::path folder, std::string sql);
  ~SqliteQuery() override;
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  const std::vector<std::string>& attachedTables() const override { return attached_; }

  std::unique_ptr<Cursor> open() override;
  void execute() override;

 private:
  void connect(const std::string& encoding);
  void prepare();
  void attach(const std::string& tableName, const std::filesystem::path& file);
  // Detaches the schema and prepares the statement again, which attaches its file afresh.
  void reattach(const std::string& schemaName);
  // Puts the view over the attached table when it has string columns; true when it did.
  bool compareStringsAsNumbers(const std::string& tableName);
  // Drops every view, then views each attached table that has string columns; true when any.
  bool rebuildViews();
  // Builds the views again, and prepares the statement again, when a viewed table's columns
  // have changed since (another program altered it).
  void followViewedTables();
  // Builds the views again and prepares the statement again on them.
  void rebuildStatement();
  std::int64_t schemaVersion(const std::string& tableName) const;
  // Sets up the answer from changed rows, when this statement allows it.
  void setUpRowAnswer();
  // The memory brought up to date from our own writes; false when that cannot be told.
  bool followOwnWrites();
  // The result's fields, read again only after SQLite has re-prepared the statement.
  const std::shared_ptr<const std::vector<FieldDef>>& fieldDefs();

  std::filesystem::path folder_;
  std::string context_;  // the folder, for messages
  std::string sql_;
  Connection connection_;
  Statement statement_;
  std::vector<std::string> attached_;
  std::vector<QueryResultMemo::Schema> schemas_;  // the attached names with their files
  int deterministic_ = 1;                         // cleared by the authorizer while preparing
  bool memoable_ = false;
  QueryResultMemo memo_;
  // The declared types of the views' string columns, which SQLite does not report through a view.
  std::vector<std::pair<std::string, std::string>> viewedTypes_;
  std::vector<std::pair<std::string, std::int64_t>> views_;  // each viewed table, its schema version
  // Each attached table's columns as the statement sees them, as a select list, and the
  // table's schema version they were read at.
  struct ColumnList {
    std::string table;
    std::string list;
    std::int64_t version;
  };
  std::vector<ColumnList> columnLists_;
  std::unique_ptr<RowAnswer> rowAnswer_;
  std::shared_ptr<const std::vector<FieldDef>> fields_;
  int fieldsPrepareCount_ = -1;  // SQLite's re-prepare count when fields_ was read
};

}  // namespace engine
