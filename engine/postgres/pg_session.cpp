#include "engine/postgres/pg_session.h"

#include <string.h>

#include <chrono>
#include <map>
#include <thread>

#include "engine/engine_error.h"
#include "engine/login_prompt.h"
#include "engine/postgres/pg_values.h"
#include "engine/text_util.h"

namespace engine {
namespace {

constexpr int kLoginTries = 3;

// libpq's messages end with a newline; the engine's lines do not.
std::string withoutNewline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string connectionError(PGconn* conn) {
  return withoutNewline(conn != nullptr ? PQerrorMessage(conn) : "out of memory");
}

// A value inside libpq's options setting: spaces and backslashes escaped.
std::string optionValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == ' ' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

// The server settings every session runs with; sent at connection start, so they survive a
// reconnection.
std::string sessionOptions(const ServerSettings& server) {
  std::string options = "-c DateStyle=ISO,YMD -c TimeZone=UTC -c lc_monetary=C -c IntervalStyle=iso_8601" +
                        std::string(" -c statement_timeout=") + std::to_string(kStatementTimeoutSeconds * 1000) +
                        " -c lock_timeout=" + std::to_string(kLockTimeoutSeconds * 1000);
  if (!server.schema.empty()) {
    options += " -c search_path=" + optionValue(quoteIdentifier(server.schema));
  }
  return options;
}

// What a message names the server by: the alias, and the place the alias points at.
std::string describe(const AliasDefinition& alias) {
  const ServerSettings& s = alias.server;
  std::string where = s.service.empty() ? "" : "service " + s.service;
  if (!s.host.empty() || !s.port.empty() || !s.database.empty()) {
    if (!where.empty()) {
      where += ", ";
    }
    where += (s.host.empty() ? "localhost" : s.host) + (s.port.empty() ? "" : ":" + s.port) +
             (s.database.empty() ? "" : "/" + s.database);
  }
  return "database " + alias.name + (where.empty() ? "" : " (" + where + ")");
}

struct Registry {
  std::map<std::string, std::weak_ptr<PgSession>> sessions;  // by upper-case alias
};

Registry& registry() {
  static Registry r;
  return r;
}

// Connects with the alias's settings, and the user and password given (when given).
PGconn* connect(const AliasDefinition& alias, const std::string* user, const std::string* password) {
  const ServerSettings& s = alias.server;
  const std::string timeout = std::to_string(kConnectTimeoutSeconds);
  const std::string tcpTimeout = std::to_string(kConnectTimeoutSeconds * 1000);
  const std::string options = sessionOptions(s);
  std::vector<const char*> keys;
  std::vector<const char*> values;
  // Every value points into a string that outlives the call.
  auto add = [&](const char* key, const std::string& value) {
    if (!value.empty()) {
      keys.push_back(key);
      values.push_back(value.c_str());
    }
  };
  add("service", s.service);
  add("host", s.host);
  add("port", s.port);
  add("dbname", s.database);
  add("user", user != nullptr ? *user : s.user);
  if (password != nullptr) {
    keys.push_back("password");
    values.push_back(password->c_str());
  }
  add("sslmode", s.sslmode);
  add("connect_timeout", timeout);
  add("tcp_user_timeout", tcpTimeout);
  add("options", options);
  // Literal settings: pointers to static text.
  for (const auto& [key, value] :
       {std::pair{"keepalives_idle", "10"}, std::pair{"keepalives_interval", "5"}, std::pair{"keepalives_count", "3"},
        std::pair{"client_encoding", "UTF8"}, std::pair{"application_name", "almazi"}}) {
    keys.push_back(key);
    values.push_back(value);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return PQconnectdbParams(keys.data(), values.data(), 0);
}

bool refusedPassword(PGconn* conn) {
  if (PQconnectionNeedsPassword(conn)) {
    return true;
  }
  return PQconnectionUsedPassword(conn) && connectionError(conn).find("authentication failed") != std::string::npos;
}

// The engine error of a failed statement: the server's primary text and detail.
EngineError statementError(PGresult* result, PGconn* conn, const std::string& context) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string sqlstate = state != nullptr ? state : "";
  const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* detail = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr;
  std::vector<ErrorEntry> entries{{primary != nullptr ? primary : connectionError(conn), context}};
  if (detail != nullptr) {
    entries.push_back({detail, {}});
  }
  ErrorCode code = kErrSql;
  if (sqlstate == "23505") {
    code = kErrKeyViolation;
    entries.insert(entries.begin(), {"Key violation.", {}});
  } else if (sqlstate.substr(0, 2) == "23") {
    code = kErrConstraint;
  } else if (sqlstate == "42P01") {
    code = kErrNoSuchTable;
  } else if (sqlstate == "42501") {
    code = kErrNoRights;
    entries.push_back(
        {"The server does not grant this user that right. Ask the server's administrator to grant "
         "it, or log in as a user who has it.",
         {}});
  } else if (sqlstate == "57014" || sqlstate == "55P03") {
    code = kErrTimeout;
    entries.push_back({sqlstate == "57014"
                           ? "The server did not answer within " + std::to_string(kStatementTimeoutSeconds) +
                                 " seconds; nothing was changed. Try again."
                           : "Another program keeps the record busy; nothing was changed. "
                             "Try again in a moment.",
                       {}});
  }
  return EngineError(code, std::move(entries));
}

EngineError lostError(const std::string& reason, const std::string& context) {
  return EngineError(kErrConnectionLost, {{"The connection to the server was lost: " + reason, context},
                                          {"The operation did not complete. The next one connects again.", {}}});
}

EngineError commitUnknownError(const std::string& reason, const std::string& context) {
  return EngineError(kErrCommitUnknown,
                     {{"The connection to the server was lost while the change was being committed, and whether "
                       "it was stored could not be checked: " +
                           reason,
                       context},
                      {"Post again once the server can be reached: the change is checked first and never stored "
                       "twice. Or cancel, then refresh to see what the table holds.",
                       {}}});
}

// How long a change whose server process has not yet noticed the broken connection is waited for.
constexpr int kSettleTries = 20;
constexpr auto kSettlePause = std::chrono::milliseconds(100);

}  // namespace

std::shared_ptr<PgSession> PgSession::forAlias(const AliasDefinition& alias) {
  const std::string context = describe(alias);
  const std::string key =
      toUpperAscii(alias.name) + '\n' + context + '\n' + alias.server.user + '\n' + alias.server.schema;
  if (std::shared_ptr<PgSession> open = registry().sessions[key].lock()) {
    return open;
  }
  PGconn* conn = nullptr;
  if (alias.server.user.empty()) {
    // libpq's own defaults: service file, PGUSER, password file, a trusted socket.
    conn = connect(alias, nullptr, nullptr);
  } else {
    LoginRequest request{alias.name, alias.server.user, {}, 1};
    for (;;) {
      std::optional<LoginAnswer> answer = askLogin(request);
      if (!answer) {
        throw EngineError(kErrLoginCancelled, "Cannot connect to database '" + alias.name + "'");
      }
      conn = connect(alias, &answer->user, &answer->password);
      explicit_bzero(answer->password.data(), answer->password.size());
      if (PQstatus(conn) == CONNECTION_OK || !refusedPassword(conn) || request.attempt == kLoginTries) {
        break;
      }
      request.refusal = connectionError(conn);
      request.user = answer->user;
      ++request.attempt;
      PQfinish(conn);
    }
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string reason = connectionError(conn);
    PQfinish(conn);
    throw EngineError(kErrConnect, {{reason, context}});
  }
  std::shared_ptr<PgSession> session(new PgSession(conn, alias.name, context));
  registry().sessions[key] = session;
  return session;
}

PgSession::PgSession(PGconn* conn, std::string alias, std::string context)
    : conn_(conn), alias_(std::move(alias)), context_(std::move(context)) {
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);  // notices are not errors
}

PgSession::~PgSession() {
  PQfinish(conn_);  // ends the server session, which releases its advisory locks
}

std::vector<std::pair<std::string, std::string>> PgSession::connectionParameters() const {
  std::vector<std::pair<std::string, std::string>> params;
  PQconninfoOption* options = PQconninfo(conn_);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val != nullptr) {
      params.emplace_back(o->keyword, o->val);
    }
  }
  PQconninfoFree(options);
  return params;
}

void PgSession::ensureConnected(const std::string& context) {
  if (PQstatus(conn_) == CONNECTION_OK) {
    return;
  }
  PQreset(conn_);  // the same parameters, the password included
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw EngineError(kErrConnectionLost, {{"Cannot reach the server: " + connectionError(conn_), context},
                                           {"Check that the server runs, then try again.", {}}});
  }
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  for (auto& [id, held] : locks_) {
    if (!held.lost && !serverLock(id)) {
      held.lost = true;
    }
  }
}

PgResult PgSession::checked(PGresult* raw, const std::string& context) {
  PgResult result(raw);
  const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    return result;
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    throw lostError(connectionError(conn_), context);
  }
  throw statementError(raw, conn_, context);
}

PgResult PgSession::run(const std::string& sql, const std::vector<Value>& params, const std::string& context) {
  const PgParams p(params);
  return checked(PQexecParams(conn_, sql.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 0),
                 context);
}

PgResult PgSession::exec(const std::string& sql, const std::vector<Value>& params, const std::string& context) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where);
  return run(sql, params, where);
}

PgResult PgSession::change(const std::string& sql, const std::vector<Value>& params, const std::string& context,
                           std::optional<UnsettledChange>& unsettled) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where);
  run("BEGIN", {}, where);
  PgResult result;
  try {
    // The transaction's number comes back with the change, before the commit is sent.
    result = run(sql + ", pg_current_xact_id()::text", params, where);
  } catch (const EngineError& e) {
    // A broken connection takes the uncommitted change with it; a refused one is rolled back.
    if (PQstatus(conn_) == CONNECTION_OK) {
      PgResult(PQexec(conn_, "ROLLBACK"));
    }
    throw;
  }
  if (result.rows() == 0) {
    PgResult(PQexec(conn_, "COMMIT"));  // nothing was changed, so nothing can be lost
    return result;
  }
  UnsettledChange sent{result.text(0, result.columns() - 1), PQbackendPID(conn_), std::move(result)};
  PgResult commit(PQexec(conn_, "COMMIT"));
  if (PQresultStatus(commit.get()) == PGRES_COMMAND_OK) {
    return std::move(sent.result);
  }
  if (PQstatus(conn_) == CONNECTION_OK) {
    throw statementError(commit.get(), conn_, where);  // the server refused the commit: rolled back
  }
  // The commit was sent but its answer lost: only the server can tell whether it happened.
  const std::string reason = connectionError(conn_);
  std::string why = reason;
  switch (outcome(sent, where, why)) {
    case Outcome::Committed:
      return std::move(sent.result);
    case Outcome::RolledBack:
      throw lostError(reason, where);
    case Outcome::Unknown:
      break;
  }
  unsettled.emplace(std::move(sent));
  throw commitUnknownError(why, where);
}

std::optional<PgResult> PgSession::settle(UnsettledChange& change, const std::string& context) {
  const std::string& where = context.empty() ? context_ : context;
  std::string why = "its outcome is not known yet";
  switch (outcome(change, where, why)) {
    case Outcome::Committed:
      return std::move(change.result);
    case Outcome::RolledBack:
      return std::nullopt;
    case Outcome::Unknown:
      break;
  }
  throw commitUnknownError(why, where);
}

PgSession::Outcome PgSession::outcome(const UnsettledChange& change, const std::string& context, std::string& why) {
  try {
    for (int i = 0; i < kSettleTries; ++i) {
      const PgResult r = exec("SELECT pg_xact_status($1::xid8)", {Value{change.xid}}, context);
      const std::string status = r.rows() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : "";
      if (status == "committed") {
        return Outcome::Committed;
      }
      if (status == "aborted") {
        return Outcome::RolledBack;
      }
      if (status != "in progress") {
        why = "the server no longer knows the transaction";
        return Outcome::Unknown;
      }
      // Its server process has not noticed the broken connection yet: ending it finishes the
      // transaction one way or the other (the same process still running that transaction).
      exec(
          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = $1 AND "
          "backend_xid::text = ($2::xid8::text::numeric % 4294967296)::text",
          {Value{std::int64_t{change.backendPid}}, Value{change.xid}}, context);
      std::this_thread::sleep_for(kSettlePause);
    }
    why = "the server is still committing it";
  } catch (const EngineError& e) {
    why = e.entries().empty() ? e.text() : e.entries().front().message;
  }
  return Outcome::Unknown;
}

PgResult PgSession::execScript(const std::string& sql, const std::string& context) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where);
  return checked(PQexec(conn_, sql.c_str()), where);
}

std::string PgSession::quote(const std::string& identifier) const {
  char* quoted = PQescapeIdentifier(conn_, identifier.c_str(), identifier.size());
  if (quoted == nullptr) {
    return quoteIdentifier(identifier);
  }
  std::string out = quoted;
  PQfreemem(quoted);
  return out;
}

bool PgSession::serverLock(std::int64_t id) {
  PgResult r = exec("SELECT pg_try_advisory_lock($1::bigint)", {Value{id}});
  return r.rows() == 1 && r.text(0, 0) == "t";
}

bool PgSession::tryLock(std::int64_t id, const void* owner) {
  if (auto it = locks_.find(id); it != locks_.end()) {
    return it->second.owner == owner && holdsLock(id, owner);
  }
  if (!serverLock(id)) {
    return false;
  }
  locks_[id] = {owner, false};
  return true;
}

bool PgSession::holdsLock(std::int64_t id, const void* owner) {
  auto it = locks_.find(id);
  if (it == locks_.end() || it->second.owner != owner) {
    return false;
  }
  ensureConnected(context_);  // a reconnection marks the locks it could not take again
  if (it->second.lost) {
    if (!serverLock(id)) {
      return false;
    }
    it->second.lost = false;
  }
  return true;
}

bool PgSession::ownsLock(std::int64_t id, const void* owner) const {
  auto it = locks_.find(id);
  return it != locks_.end() && it->second.owner == owner;
}

void PgSession::unlock(std::int64_t id, const void* owner) {
  auto it = locks_.find(id);
  if (it == locks_.end() || it->second.owner != owner) {
    return;
  }
  const bool lost = it->second.lost;
  locks_.erase(it);
  // A lost lock died with its connection; one held now is released on the server.
  if (!lost && PQstatus(conn_) == CONNECTION_OK) {
    PgResult(PQexecParams(conn_, ("SELECT pg_advisory_unlock(" + std::to_string(id) + ")").c_str(), 0, nullptr, nullptr,
                          nullptr, nullptr, 0));
  }
}

void PgSession::unlockAll(const void* owner) {
  std::vector<std::int64_t> mine;
  for (const auto& [id, held] : locks_) {
    if (held.owner == owner) {
      mine.push_back(id);
    }
  }
  for (std::int64_t id : mine) {
    unlock(id, owner);
  }
}

}  // namespace engine
