#pragma once
// libpq's waits, each bounded by a deadline of the client's own: a server or a network that stops
// answering must not hold the program longer than that, whatever the server's own timeouts. The
// connection runs in libpq's non-blocking mode; every wait is a poll() on its socket in slices of
// about 50 ms, between which the process's wait hook runs (engine/wait_hook.h).
#include <libpq-fe.h>

#include <chrono>

namespace engine {

using WaitClock = std::chrono::steady_clock;

// What became of a wait.
enum class WaitEnd {
  Done,      // the connection answered (which may be an error, or a closed connection)
  Deadline,  // nothing came in time
};

// Connects with libpq's PQconnectStartParams and PQconnectPoll. The connection, usable or not
// (PQstatus tells), or nullptr when libpq is out of memory; `end` is Deadline when the server
// did not complete the connection in time (the connection is then bad and may be freed).
PGconn* connectWithin(const char* const* keys, const char* const* values, WaitClock::time_point deadline, WaitEnd& end);

// Connects `conn` again with its own parameters (password included): PQresetStart, PQresetPoll.
WaitEnd resetWithin(PGconn* conn, WaitClock::time_point deadline);

// Sends one statement (PQsendQueryParams, or PQsendQuery when `params` is negative: several
// statements, no parameters) and collects its results. The first failed result, else the last one;
// nullptr at the deadline, when the statement has been cancelled on the server and the connection
// shut, so that a server that answers later finds no one (its transaction then rolls back). A
// failed send returns a result that carries libpq's reason.
PGresult* queryWithin(PGconn* conn, const char* sql, int params, const Oid* types, const char* const* values,
                      const int* lengths, const int* formats, WaitClock::time_point deadline);

// True when an idle connection is still open as far as can be told without asking the server:
// input that came meanwhile is read, and a connection the server closed is found so (the server
// says goodbye when it stops or restarts).
bool idleConnectionAlive(PGconn* conn);

}  // namespace engine
