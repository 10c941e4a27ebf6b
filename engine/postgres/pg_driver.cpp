/*
 * Puts one shared PgSession behind the Driver interface. Table cursors and prepared statements all
 * run on that session. readerSource hands out the session's connection parameters and context, so
 * that a reader can open a connection of its own.
 */
#include "engine/postgres/pg_driver.h"

#include "engine/postgres/pg_query.h"
#include "engine/postgres/pg_reader.h"
#include "engine/postgres/pg_session.h"
#include "engine/postgres/pg_table.h"

namespace engine {
namespace {

class PgDriver final : public Driver {
 public:
  explicit PgDriver(std::shared_ptr<PgSession> session) : session_(std::move(session)) {}

  std::unique_ptr<Cursor> openTable(const std::string& tableName, OpenMode mode) const override {
    return openPgTable(session_, tableName, mode);
  }

  std::unique_ptr<DriverStatement> prepare(const std::string& sql) const override {
    return std::make_unique<PgQuery>(session_, sql);
  }

  ReaderSource readerSource(const std::string& tableName) const override {
    return {std::string(kPgDriverKey), tableName, session_->connectionParameters(), session_->context()};
  }

 private:
  std::shared_ptr<PgSession> session_;
};

}  // namespace

std::shared_ptr<const Driver> openPgDriver(const AliasDefinition& alias) {
  // PgSession::forAlias returns a session that is still open for the same alias, place, user and
  // schema, so several drivers may share one connection.
  return std::make_shared<PgDriver>(PgSession::forAlias(alias));
}

}  // namespace engine
