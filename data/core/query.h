#pragma once
// TQuery: a dataset over the result of one SQL statement on a database, read-only.
//
// The statement is prepared once, on the first Open (or Prepare), and kept prepared while the
// query is closed; Open runs it and holds a copy of its first row. With a data source set, the
// query re-runs (Close then Open) whenever the source's dataset opens, changes or moves.
#include <cstdint>
#include <memory>
#include <string>

#include "data/core/dataset.h"

namespace engine {
class QueryStatement;
}

namespace core {

class TDataSource;

class TQuery : public TDataSet {
 public:
  explicit TQuery(std::string name = {});
  ~TQuery() override;

  const std::string& DatabaseName() const { return databaseName_; }
  // Unprepares: the next Open prepares on the new database.
  void SetDatabaseName(std::string name);
  const std::string& SQL() const { return sql_; }
  // Unprepares: the next Open prepares the new text.
  void SetSQL(std::string sql);

  // The source whose dataset's changes and moves re-run the query.
  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const;

  // Prepares the statement when it is not prepared yet.
  void Prepare();
  bool Prepared() const { return statement_ != nullptr; }
  // Runs the statement to completion without keeping a result. Raises "Cannot perform this
  // operation on an open dataset" when the query is open.
  void ExecSQL();

  // How many times the statement has been run, by Open or ExecSQL.
  std::uint64_t Executions() const;
  // How many of those runs reached SQLite; the engine answers the others from its last run.
  std::uint64_t StatementRuns() const;

 protected:
  std::unique_ptr<engine::Cursor> CreateCursor() override;

 private:
  class QueryDataLink;
  void Unprepare();
  void SourceChanged();

  std::string databaseName_;
  std::string sql_;
  std::unique_ptr<engine::QueryStatement> statement_;
  std::unique_ptr<QueryDataLink> link_;
};

}  // namespace core
