#include "data/core/query.h"

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/exceptions.h"
#include "engine/database.h"
#include "engine/query_statement.h"

namespace core {

// The query's link on its data source: not a control's, so it hears every notification before
// the controls do. Opened or closed, and a change of the whole record (which is what data set
// changed, scrolled and layout changed become), re-run the query; a single field's change and
// check browse mode do not.
class TQuery::QueryDataLink : public TDataLink {
 public:
  explicit QueryDataLink(TQuery& query) : query_(query) {}

 protected:
  void ActiveChanged() override { query_.SourceChanged(); }
  void RecordChanged(TField* field) override {
    if (field == nullptr) {
      query_.SourceChanged();
    }
  }

 private:
  TQuery& query_;
};

TQuery::TQuery(std::string name) : TDataSet(std::move(name)), link_(std::make_unique<QueryDataLink>(*this)) {}

TQuery::~TQuery() {
  CloseQuietly();
  link_->SetDataSource(nullptr);
}

void TQuery::SetDatabaseName(std::string name) {
  Close();
  Unprepare();
  databaseName_ = std::move(name);
}

void TQuery::SetSQL(std::string sql) {
  Close();
  Unprepare();
  sql_ = std::move(sql);
}

void TQuery::SetDataSource(TDataSource* source) { link_->SetDataSource(source); }

TDataSource* TQuery::DataSource() const { return link_->DataSource(); }

void TQuery::Prepare() {
  if (statement_) {
    return;
  }
  if (sql_.empty()) {
    DatabaseError("No SQL statement available", this);
  }
  statement_ = EngineCall([&] {
    const engine::Database database = engine::Database::open(databaseName_);
    return std::make_unique<engine::QueryStatement>(database, sql_);
  });
}

void TQuery::Unprepare() { statement_.reset(); }

void TQuery::ExecSQL() {
  if (Active()) {
    DatabaseError("Cannot perform this operation on an open dataset", this);
  }
  Prepare();
  EngineCall([&] { statement_->execute(); });
}

std::uint64_t TQuery::Executions() const { return statement_ ? statement_->executions() : 0; }
std::uint64_t TQuery::StatementRuns() const { return statement_ ? statement_->statementRuns() : 0; }

std::unique_ptr<engine::Cursor> TQuery::CreateCursor() {
  Prepare();
  return statement_->open();
}

// Re-runs an open query when the source's dataset is open and not in set-key state. When the
// run fails the query stays closed and its error ends the broadcast.
void TQuery::SourceChanged() {
  if (!Active()) {
    return;
  }
  const TDataSet* dataSet = link_->DataSet();
  if (dataSet == nullptr || !dataSet->Active() || dataSet->State() == TDataSetState::dsSetKey) {
    return;
  }
  Close();
  Open();
}

}  // namespace core
