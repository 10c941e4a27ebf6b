#pragma once
// One connection to a PostgreSQL server, shared by every table and query of one alias in the
// process, so that the login dialog shows once per database.
//
// Every statement runs on its own (autocommit) with its values bound as parameters, so each
// change is one transaction, committed when the call returns, and no transaction stays open
// between calls. The session fixes the settings the driver reads values by (ISO dates, UTC,
// C money format). Every wait has a deadline of the client's own (pg_wait.h), during which the
// process's wait hook runs; the server's statement_timeout and lock_timeout end slow statements
// first, and TCP keepalives with tcp_user_timeout find a dead network. A broken connection, or
// one that stopped answering, fails the operation in progress with what became of its change;
// the next operation connects again with the same credentials and takes again the record locks
// it held. A connection the server closed while idle (a restart) is found before it is used.
#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/alias_config.h"
#include "engine/postgres/pg_wait.h"
#include "engine/value.h"

namespace engine {

// How long the client waits, in seconds: for a connection, and for any one answer of the server
// (connecting again included). The server's own timeouts are shorter, so that a server that
// works but is slow ends the statement itself and the connection stays usable.
inline constexpr int kConnectTimeoutSeconds = 10;
inline constexpr int kAnswerTimeoutSeconds = 12;
inline constexpr int kStatementTimeoutSeconds = 10;
inline constexpr int kLockTimeoutSeconds = 5;

// What became of the data when a statement failed for want of the server, as its error says.
enum class Fate {
  NothingChanged,  // a read, a lock
  NotSaved,        // a change whose commit was not sent
  CannotBeTold,    // a statement of the user's own, which may have changed anything
};

class PgResult {
 public:
  explicit PgResult(PGresult* result = nullptr) : result_(result) {}
  PGresult* get() const { return result_.get(); }
  int rows() const { return PQntuples(get()); }
  int columns() const { return PQnfields(get()); }
  bool isNull(int row, int column) const { return PQgetisnull(get(), row, column) != 0; }
  std::string text(int row, int column) const { return PQgetvalue(get(), row, column); }

 private:
  struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

// A change whose commit was sent when the connection broke, and whose outcome the server could
// not yet be asked about.
struct UnsettledChange {
  std::string xid;  // its transaction, as the server numbers it (xid8)
  int backendPid;   // the server process that ran it
  PgResult result;  // what the change returned before the commit
};

class PgSession {
 public:
  // The session of that alias already open in this process, or a new connection. When the
  // alias names a user, the login prompt asks for the password (up to three tries when the
  // server refuses it). Throws EngineError: kErrLoginCancelled, kErrConnect.
  static std::shared_ptr<PgSession> forAlias(const AliasDefinition& alias);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // The alias and the server, for messages.
  const std::string& context() const { return context_; }
  const std::string& aliasName() const { return alias_; }

  // Runs one statement, values bound as parameters, every result column as text. Connects
  // again first when the connection was lost. Throws EngineError with the server's text.
  PgResult exec(const std::string& sql, const std::vector<Value>& params = {}, const std::string& context = {});
  // Runs one change, `sql` ending in a RETURNING list, in a transaction of its own and commits
  // it. When the connection breaks while the commit is under way, asks the server on a new
  // connection whether it committed: if so, returns as if nothing had broken; if not, throws
  // kErrConnectionLost; when it cannot be told, throws kErrCommitUnknown and sets `unsettled`.
  PgResult change(const std::string& sql, const std::vector<Value>& params, const std::string& context,
                  std::optional<UnsettledChange>& unsettled);
  // Asks again how an unsettled change ended: its result when it was committed, nothing when it
  // was not. Throws kErrCommitUnknown when that still cannot be told.
  std::optional<PgResult> settle(UnsettledChange& change, const std::string& context);
  // Runs a text of one or more statements without parameters; the last one's result.
  PgResult execScript(const std::string& sql, const std::string& context = {}, Fate fate = Fate::NothingChanged);

  // The connection's parameters as libpq keywords and values (the password included), for a
  // second connection of the same user to the same database.
  std::vector<std::pair<std::string, std::string>> connectionParameters() const;

  // An identifier quoted for SQL.
  std::string quote(const std::string& identifier) const;

  // The server's session-level advisory lock `id`, held for `owner`. False when another
  // session, or another owner in this one, holds it. Taking it twice is taking it once.
  bool tryLock(std::int64_t id, const void* owner);
  void unlock(std::int64_t id, const void* owner);
  void unlockAll(const void* owner);
  // True when `owner` holds the lock now, taking it again when a reconnection lost it; false
  // when `owner` does not hold it or another session took it meanwhile. `fate` is what an error
  // in connecting again says of the change under way.
  bool holdsLock(std::int64_t id, const void* owner, Fate fate = Fate::NothingChanged);
  bool ownsLock(std::int64_t id, const void* owner) const;

 private:
  PgSession(PGconn* conn, std::string alias, std::string context);
  // Connects again when the connection is broken; throws kErrConnectionLost when it cannot.
  void ensureConnected(const std::string& context, Fate fate);
  // The statement's result; throws for a failure, for a lost connection and for no answer.
  PgResult checked(PGresult* result, const std::string& context, Fate fate);
  // One statement on the connection as it is, without connecting again (inside a transaction).
  PgResult run(const std::string& sql, const std::vector<Value>& params, const std::string& context,
               Fate fate = Fate::NothingChanged);
  // A text of statements, as run() runs one.
  PgResult runScript(const std::string& sql, const std::string& context, Fate fate);
  // When the answer awaited now must have come.
  WaitClock::time_point deadline() const;
  // Runs a statement whose failure changes nothing and is not reported (a rollback, an unlock).
  void quietly(const std::string& sql);
  // Gives the connection up at a deadline: it is shut, and its server process, which may still
  // hold our locks (a stopped process, or one cut off by the network), is ended once connected again.
  void giveUp();
  void noteBackend();
  void endAbandoned();
  // An earlier end for every wait while it lives.
  class WaitCap {
   public:
    WaitCap(PgSession& session, WaitClock::duration most);
    ~WaitCap();
    WaitCap(const WaitCap&) = delete;
    WaitCap& operator=(const WaitCap&) = delete;

   private:
    PgSession& session_;
    std::optional<WaitClock::time_point> saved_;
  };
  enum class Outcome { Committed, RolledBack, Unknown };
  Outcome outcome(const UnsettledChange& change, const std::string& context, std::string& why);
  bool serverLock(std::int64_t id);

  struct HeldLock {
    const void* owner;
    bool lost;  // the connection that held it broke and it could not be taken again
  };

  PGconn* conn_;
  bool broken_ = false;                       // given up on (no answer came): connected again before the next use
  std::optional<WaitClock::time_point> cap_;  // an earlier end for every wait (settling a commit)
  std::string backendStart_;                  // when the connection's server process started
  struct Abandoned {
    int pid;
    std::string started;  // with the pid, tells it from a later process with the same pid
  };
  std::optional<Abandoned> abandoned_;
  std::string alias_;
  std::string context_;
  std::map<std::int64_t, HeldLock> locks_;
};

}  // namespace engine
