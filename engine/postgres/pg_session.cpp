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

std::string noAnswerWithin(int seconds) {
  return "the server did not answer within " + std::to_string(seconds) + " seconds";
}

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

// The first line of libpq's reason: the lines after it guess at causes that our text names.
std::string firstLine(const std::string& text) { return withoutNewline(text.substr(0, text.find('\n'))); }

// True when a failed statement's result says the connection is gone rather than the statement
// refused: libpq's own failures carry no SQLSTATE; the server's goodbyes are classes 08 and 57P0.
bool connectionGone(PGresult* result, PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK) {
    return true;
  }
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string sqlstate = state != nullptr ? state : "";
  return sqlstate.empty() || sqlstate.substr(0, 2) == "08" || sqlstate.substr(0, 4) == "57P0";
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

// Connects with the alias's settings, and the user and password given (when given); `reason`
// is set when the server did not complete the connection in time.
PGconn* connect(const AliasDefinition& alias, const std::string* user, const std::string* password,
                std::string& reason) {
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
  for (const auto& [key, value] : {std::pair{"keepalives", "1"}, std::pair{"keepalives_idle", "10"},
                                   std::pair{"keepalives_interval", "5"}, std::pair{"keepalives_count", "3"},
                                   std::pair{"client_encoding", "UTF8"}, std::pair{"application_name", "almazi"}}) {
    keys.push_back(key);
    values.push_back(value);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  WaitEnd end = WaitEnd::Done;
  PGconn* conn =
      connectWithin(keys.data(), values.data(), WaitClock::now() + std::chrono::seconds(kConnectTimeoutSeconds), end);
  reason = end == WaitEnd::Deadline ? noAnswerWithin(kConnectTimeoutSeconds) : std::string();
  return conn;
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

const char* fateText(Fate fate) {
  switch (fate) {
    case Fate::NothingChanged:
      return "Nothing was changed.";
    case Fate::NotSaved:
      return "The change was not saved.";
    case Fate::CannotBeTold:
      return "Whether the statement changed anything cannot be told: refresh to see what the table holds.";
  }
  return "";
}

EngineError lostError(const std::string& reason, const std::string& context, Fate fate) {
  return EngineError(kErrConnectionLost,
                     {{"The connection to the server was lost (" + firstLine(reason) + ").", context},
                      {fateText(fate), {}},
                      {"The next action connects again; if the server is not back yet, try again in a moment.", {}}});
}

EngineError noAnswerError(const std::string& context, Fate fate) {
  return EngineError(
      kErrTimeout,
      {{"The server does not answer: no reply came within " + std::to_string(kAnswerTimeoutSeconds) + " seconds.",
        context},
       {fateText(fate), {}},
       {"Check that the server runs and that the network reaches it, then try again: the next action "
        "connects again.",
        {}}});
}

EngineError commitNoAnswerError(const std::string& context) {
  return EngineError(kErrCommitUnknown,
                     {{"The server does not answer: no reply to the commit of the change came within " +
                           std::to_string(kAnswerTimeoutSeconds) + " seconds, so whether it was stored cannot be told.",
                       context},
                      {"Post again once the server answers: the change is checked first and never stored twice. Or "
                       "cancel, then refresh to see what the table holds.",
                       {}}});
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

// How long a change whose server process has not yet noticed the broken connection is waited for,
// and how long asking about it may take in all right after the commit broke.
constexpr int kSettleTries = 20;
constexpr auto kSettlePause = std::chrono::milliseconds(100);
constexpr auto kSettleAtOnce = std::chrono::seconds(3);
// How long a statement whose failure changes nothing (a rollback, an unlock) is waited for.
constexpr auto kQuietWait = std::chrono::seconds(2);
// How long the end of the server process of a connection given up on is waited for.
constexpr std::int64_t kAbandonedEndMs = 1000;

}  // namespace

std::shared_ptr<PgSession> PgSession::forAlias(const AliasDefinition& alias) {
  const std::string context = describe(alias);
  const std::string key =
      toUpperAscii(alias.name) + '\n' + context + '\n' + alias.server.user + '\n' + alias.server.schema;
  if (std::shared_ptr<PgSession> open = registry().sessions[key].lock()) {
    return open;
  }
  PGconn* conn = nullptr;
  std::string noAnswer;
  if (alias.server.user.empty()) {
    // libpq's own defaults: service file, PGUSER, password file, a trusted socket.
    conn = connect(alias, nullptr, nullptr, noAnswer);
  } else {
    LoginRequest request{alias.name, alias.server.user, {}, 1};
    for (;;) {
      std::optional<LoginAnswer> answer = askLogin(request);
      if (!answer) {
        throw EngineError(kErrLoginCancelled, "Cannot connect to database '" + alias.name + "'");
      }
      conn = connect(alias, &answer->user, &answer->password, noAnswer);
      explicit_bzero(answer->password.data(), answer->password.size());
      if (PQstatus(conn) == CONNECTION_OK || !noAnswer.empty() || !refusedPassword(conn) ||
          request.attempt == kLoginTries) {
        break;
      }
      request.refusal = connectionError(conn);
      request.user = answer->user;
      ++request.attempt;
      PQfinish(conn);
    }
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string reason = noAnswer.empty() ? connectionError(conn) : "Cannot connect: " + noAnswer + ".";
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
  noteBackend();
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

WaitClock::time_point PgSession::deadline() const {
  const WaitClock::time_point own = WaitClock::now() + std::chrono::seconds(kAnswerTimeoutSeconds);
  return cap_ && *cap_ < own ? *cap_ : own;
}

void PgSession::ensureConnected(const std::string& context, Fate fate) {
  // Believed open, but closed by the server meanwhile (a restart): connected again before use.
  const bool believedOpen = !broken_ && PQstatus(conn_) == CONNECTION_OK;
  if (believedOpen && idleConnectionAlive(conn_)) {
    return;
  }
  const WaitClock::time_point connectBy =
      std::min(deadline(), WaitClock::now() + std::chrono::seconds(kConnectTimeoutSeconds));
  // The same parameters, the password included.
  const bool late = resetWithin(conn_, connectBy) == WaitEnd::Deadline;
  if (late || PQstatus(conn_) != CONNECTION_OK) {
    broken_ = true;
    const std::string reason = late ? noAnswerWithin(kConnectTimeoutSeconds) : firstLine(connectionError(conn_));
    throw EngineError(kErrConnectionLost,
                      {{(believedOpen ? "The connection to the server was lost, and it cannot be made again: "
                                      : "Cannot reach the server: ") +
                            reason + ".",
                        context},
                       {fateText(fate), {}},
                       {"Check that the server runs, then try again.", {}}});
  }
  broken_ = false;
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  noteBackend();
  endAbandoned();  // before the locks are taken again: it may still hold them
  for (auto& [id, held] : locks_) {
    if (!held.lost && !serverLock(id)) {
      held.lost = true;
    }
  }
}

PgResult PgSession::checked(PGresult* raw, const std::string& context, Fate fate) {
  if (raw == nullptr) {
    giveUp();
    throw noAnswerError(context, fate);
  }
  PgResult result(raw);
  const ExecStatusType status = PQresultStatus(raw);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    return result;
  }
  if (connectionGone(raw, conn_)) {
    broken_ = true;
    const std::string said = PQresultErrorMessage(raw);
    throw lostError(said.empty() ? connectionError(conn_) : said, context, fate);
  }
  throw statementError(raw, conn_, context);
}

PgResult PgSession::run(const std::string& sql, const std::vector<Value>& params, const std::string& context,
                        Fate fate) {
  const PgParams p(params);
  return checked(
      queryWithin(conn_, sql.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), deadline()), context,
      fate);
}

PgResult PgSession::runScript(const std::string& sql, const std::string& context, Fate fate) {
  return checked(queryWithin(conn_, sql.c_str(), -1, nullptr, nullptr, nullptr, nullptr, deadline()), context, fate);
}

void PgSession::quietly(const std::string& sql) {
  const WaitClock::time_point by = std::min(deadline(), WaitClock::now() + kQuietWait);
  PGresult* r = queryWithin(conn_, sql.c_str(), -1, nullptr, nullptr, nullptr, nullptr, by);
  if (r == nullptr) {
    giveUp();
  } else if (connectionGone(r, conn_)) {
    broken_ = true;
  }
  PQclear(r);
}

void PgSession::giveUp() {
  broken_ = true;
  if (PQbackendPID(conn_) > 0 && !backendStart_.empty()) {
    abandoned_ = Abandoned{PQbackendPID(conn_), backendStart_};
  }
}

void PgSession::noteBackend() {
  backendStart_.clear();
  try {
    const PgResult r =
        run("SELECT backend_start::text FROM pg_stat_activity WHERE pid = pg_backend_pid()", {}, context_);
    if (r.rows() == 1 && !r.isNull(0, 0)) {
      backendStart_ = r.text(0, 0);
    }
  } catch (const EngineError&) {
    // Without it a connection given up on is left to end by itself.
  }
}

void PgSession::endAbandoned() {
  if (!abandoned_) {
    return;
  }
  const Abandoned gone = std::move(*abandoned_);
  abandoned_.reset();
  try {
    // Its pid and start together name it: a later process with the same pid is left alone.
    run("SELECT pg_terminate_backend(pid, $3) FROM pg_stat_activity WHERE pid = $1::int AND backend_start::text = $2",
        {Value{std::int64_t{gone.pid}}, Value{gone.started}, Value{std::int64_t{kAbandonedEndMs}}}, context_);
  } catch (const EngineError&) {
    // One that cannot be ended now ends when the server notices the connection closed.
  }
}

PgSession::WaitCap::WaitCap(PgSession& session, WaitClock::duration most) : session_(session), saved_(session.cap_) {
  const WaitClock::time_point end = WaitClock::now() + most;
  session_.cap_ = saved_ && *saved_ < end ? *saved_ : end;
}

PgSession::WaitCap::~WaitCap() { session_.cap_ = saved_; }

PgResult PgSession::exec(const std::string& sql, const std::vector<Value>& params, const std::string& context) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where, Fate::NothingChanged);
  return run(sql, params, where);
}

PgResult PgSession::change(const std::string& sql, const std::vector<Value>& params, const std::string& context,
                           std::optional<UnsettledChange>& unsettled) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where, Fate::NotSaved);
  run("BEGIN", {}, where, Fate::NotSaved);
  PgResult result;
  try {
    // The transaction's number comes back with the change, before the commit is sent.
    result = run(sql + ", pg_current_xact_id()::text", params, where, Fate::NotSaved);
  } catch (const EngineError& e) {
    // A broken connection takes the uncommitted change with it; a refused one is rolled back.
    if (!broken_) {
      quietly("ROLLBACK");
    }
    throw;
  }
  if (result.rows() == 0) {
    quietly("COMMIT");  // nothing was changed, so nothing can be lost
    return result;
  }
  UnsettledChange sent{result.text(0, result.columns() - 1), PQbackendPID(conn_), std::move(result)};
  PGresult* answer = queryWithin(conn_, "COMMIT", -1, nullptr, nullptr, nullptr, nullptr, deadline());
  if (answer == nullptr) {
    // No answer: the server cannot be asked now either. Posting again asks it first.
    giveUp();
    unsettled.emplace(std::move(sent));
    throw commitNoAnswerError(where);
  }
  PgResult commit(answer);
  if (PQresultStatus(commit.get()) == PGRES_COMMAND_OK) {
    return std::move(sent.result);
  }
  if (!connectionGone(commit.get(), conn_)) {
    throw statementError(commit.get(), conn_, where);  // the server refused the commit: rolled back
  }
  // The commit was sent but its answer lost: only the server can tell whether it happened.
  broken_ = true;
  const std::string said = PQresultErrorMessage(commit.get());
  const std::string reason = firstLine(said.empty() ? connectionError(conn_) : said);
  std::string why = reason;
  Outcome settled = Outcome::Unknown;
  {
    const WaitCap cap(*this, kSettleAtOnce);
    settled = outcome(sent, where, why);
  }
  switch (settled) {
    case Outcome::Committed:
      return std::move(sent.result);
    case Outcome::RolledBack:
      throw lostError(reason, where, Fate::NotSaved);
    case Outcome::Unknown:
      break;
  }
  unsettled.emplace(std::move(sent));
  throw commitUnknownError(why, where);
}

std::optional<PgResult> PgSession::settle(UnsettledChange& change, const std::string& context) {
  const std::string& where = context.empty() ? context_ : context;
  std::string why = "its outcome is not known yet";
  Outcome settled = Outcome::Unknown;
  {
    const WaitCap cap(*this, std::chrono::seconds(kAnswerTimeoutSeconds));
    settled = outcome(change, where, why);
  }
  switch (settled) {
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

PgResult PgSession::execScript(const std::string& sql, const std::string& context, Fate fate) {
  const std::string& where = context.empty() ? context_ : context;
  ensureConnected(where, fate);
  return runScript(sql, where, fate);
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

bool PgSession::holdsLock(std::int64_t id, const void* owner, Fate fate) {
  auto it = locks_.find(id);
  if (it == locks_.end() || it->second.owner != owner) {
    return false;
  }
  ensureConnected(context_, fate);  // a reconnection marks the locks it could not take again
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
  if (!lost && !broken_ && PQstatus(conn_) == CONNECTION_OK) {
    quietly("SELECT pg_advisory_unlock(" + std::to_string(id) + ")");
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
