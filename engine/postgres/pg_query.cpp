/*
 * Runs user SQL on the shared session. open wraps the SQL in a server cursor inside a transaction
 * and fetches only its first row into a one-row RowCursor. execute runs the SQL as a script, and a
 * lost connection then reports its effect as unknown.
 */
#include "engine/postgres/pg_query.h"

#include "engine/engine_error.h"
#include "engine/postgres/pg_values.h"
#include "engine/row_cursor.h"

namespace engine {

PgQuery::PgQuery(std::shared_ptr<PgSession> session, std::string sql)
    : session_(std::move(session)), sql_(std::move(sql)) {
  // Text made only of whitespace and semicolons counts as empty, e.g. " ;\n".
  if (sql_.find_first_not_of(" \t\r\n;") == std::string::npos) {
    throw EngineError(kErrSql, "The SQL statement is empty.", session_->context());
  }
}

std::unique_ptr<Cursor> PgQuery::open() {
  ++counts_.executions;
  ++counts_.statementRuns;  // the server runs it every time
  PgResult r;
  try {
    // DECLARE needs a transaction, so BEGIN opens one. The cursor ends at the COMMIT below, once
    // its first row has been fetched.
    session_->execScript("BEGIN; DECLARE almazi_query NO SCROLL CURSOR FOR " + sql_);
    r = session_->execScript("FETCH 1 FROM almazi_query");
  } catch (const EngineError& e) {
    // A connection lost or given up on took the transaction with it.
    if (e.code() != kErrConnectionLost && e.code() != kErrTimeout) {
      // A rollback that fails in turn is ignored, so the error rethrown is the statement's own.
      try {
        session_->execScript("ROLLBACK");
      } catch (const EngineError&) {
      }
    }
    throw;
  }
  session_->execScript("COMMIT");
  auto fields = std::make_shared<std::vector<FieldDef>>();
  for (int i = 0; i < r.columns(); ++i) {
    fields->push_back(pgFieldDef(PQfname(r.get(), i), PQftype(r.get(), i), PQfmod(r.get(), i)));
  }
  std::optional<Row> row;
  if (r.rows() > 0) {
    row.emplace();
    for (int i = 0; i < r.columns(); ++i) {
      row->push_back(r.isNull(0, i)
                         ? Value{}
                         : pgValue(PQftype(r.get(), i), PQgetvalue(r.get(), 0, i), PQgetlength(r.get(), 0, i)));
    }
  }
  return std::make_unique<RowCursor>(std::move(fields), std::move(row));
}

void PgQuery::execute() {
  ++counts_.executions;
  ++counts_.statementRuns;
  session_->execScript(sql_, {}, Fate::CannotBeTold);
}

}  // namespace engine
