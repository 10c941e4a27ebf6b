#pragma once
// An SQL statement run on a PostgreSQL server, its text unchanged.
//
// Opening runs it through a server cursor and fetches one row, so a statement with a million
// rows in its result costs no more than one with a single row; every open runs it on the server.
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/driver.h"
#include "engine/postgres/pg_session.h"

namespace engine {

class PgQuery final : public DriverStatement {
 public:
  PgQuery(std::shared_ptr<PgSession> session, std::string sql);

  // Runs the statement and copies its first row (if any); the cursor is a read-only result of
  // that one row. Throws EngineError with the server's text.
  std::unique_ptr<Cursor> open() override;
  // Runs the statement to completion, keeping nothing of its rows.
  void execute() override;

 private:
  std::shared_ptr<PgSession> session_;
  std::string sql_;
};

}  // namespace engine
