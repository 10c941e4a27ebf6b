/*
 * Forwards each call to the driver statement prepared in the constructor, which keeps the run
 * counts and attached tables; this wrapper holds only the text.
 */
#include "engine/query_statement.h"

#include "engine/database.h"
#include "engine/driver.h"

namespace engine {

// sql_ is declared before statement_, so it is set first, and prepare reads the stored text rather
// than the moved-from parameter.
QueryStatement::QueryStatement(const Database& database, std::string sql)
    : sql_(std::move(sql)), statement_(database.driver().prepare(sql_)) {}

QueryStatement::~QueryStatement() = default;

const std::vector<std::string>& QueryStatement::attachedTables() const { return statement_->attachedTables(); }

std::unique_ptr<Cursor> QueryStatement::open() { return statement_->open(); }

void QueryStatement::execute() { statement_->execute(); }

std::uint64_t QueryStatement::executions() const { return statement_->counts().executions; }

std::uint64_t QueryStatement::statementRuns() const { return statement_->counts().statementRuns; }

std::uint64_t QueryStatement::ownWriteUpdates() const { return statement_->counts().ownWriteUpdates; }

}  // namespace engine
