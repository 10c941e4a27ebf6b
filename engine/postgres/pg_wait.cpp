#include "engine/postgres/pg_wait.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>

#include "engine/wait_hook.h"

namespace engine {
namespace {

// How often the wait hook runs while a wait lasts.
constexpr auto kSlice = std::chrono::milliseconds(50);

enum class Ready { Yes, Deadline };

// Waits until the connection's socket is readable (or writable, or either), the hook running
// between slices. A socket that is gone counts as ready: libpq then reports why.
Ready waitSocket(PGconn* conn, short events, WaitClock::time_point deadline, const ServerWait& wait) {
  for (;;) {
    const int fd = PQsocket(conn);
    if (fd < 0) {
      return Ready::Yes;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock::now());
    if (left.count() <= 0) {
      return Ready::Deadline;
    }
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, kSlice).count()));
    if (n != 0) {
      return Ready::Yes;  // ready, or an error that libpq reads on its next call
    }
    wait.letTheProcessBreathe();
  }
}

short pollEvents(PostgresPollingStatusType status) { return status == PGRES_POLLING_WRITING ? POLLOUT : POLLIN; }

// Drives PQconnectPoll (or PQresetPoll) until it is done or the deadline passes.
template <typename Step>
WaitEnd pollConnection(PGconn* conn, Step step, WaitClock::time_point deadline) {
  const ServerWait wait;
  PostgresPollingStatusType status = PGRES_POLLING_WRITING;  // as libpq's documentation starts
  while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
    if (waitSocket(conn, pollEvents(status), deadline, wait) == Ready::Deadline) {
      return WaitEnd::Deadline;
    }
    status = step(conn);
  }
  if (status == PGRES_POLLING_OK) {
    PQsetnonblocking(conn, 1);
  }
  return WaitEnd::Done;
}

// Asks the server to cancel what the connection runs. PQcancel connects and blocks, so it runs
// on a thread of its own that the caller does not wait for: a server out of reach must not hold us.
void cancelInBackground(PGconn* conn) {
  PGcancel* cancel = PQgetCancel(conn);
  if (cancel == nullptr) {
    return;
  }
  std::thread([cancel] {
    char reason[256];
    PQcancel(cancel, reason, sizeof reason);
    PQfreeCancel(cancel);
  }).detach();
}

PGresult* failedSend(PGconn* conn) { return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR); }

bool failed(const PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR;
}

}  // namespace

PGconn* connectWithin(const char* const* keys, const char* const* values, WaitClock::time_point deadline,
                      WaitEnd& end) {
  end = WaitEnd::Done;
  PGconn* conn = PQconnectStartParams(keys, values, 0);
  if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD) {
    return conn;
  }
  end = pollConnection(conn, PQconnectPoll, deadline);
  return conn;
}

WaitEnd resetWithin(PGconn* conn, WaitClock::time_point deadline) {
  if (PQresetStart(conn) == 0) {
    return WaitEnd::Done;  // PQstatus says why
  }
  return pollConnection(conn, PQresetPoll, deadline);
}

PGresult* queryWithin(PGconn* conn, const char* sql, int params, const Oid* types, const char* const* values,
                      const int* lengths, const int* formats, WaitClock::time_point deadline) {
  const ServerWait wait;
  const int sent =
      params < 0 ? PQsendQuery(conn, sql) : PQsendQueryParams(conn, sql, params, types, values, lengths, formats, 0);
  if (sent == 0) {
    return failedSend(conn);
  }
  auto giveUp = [&]() -> PGresult* {
    cancelInBackground(conn);
    shutdown(PQsocket(conn), SHUT_RDWR);
    return nullptr;
  };
  // In non-blocking mode the statement may not have left in one go.
  for (int flushed = PQflush(conn); flushed != 0; flushed = PQflush(conn)) {
    if (flushed < 0) {
      return failedSend(conn);
    }
    if (waitSocket(conn, POLLIN | POLLOUT, deadline, wait) == Ready::Deadline) {
      return giveUp();
    }
    if (PQconsumeInput(conn) == 0) {
      return failedSend(conn);
    }
  }
  PGresult* kept = nullptr;
  for (;;) {
    while (PQisBusy(conn) != 0) {
      if (waitSocket(conn, POLLIN, deadline, wait) == Ready::Deadline) {
        PQclear(kept);
        return giveUp();
      }
      if (PQconsumeInput(conn) == 0) {
        break;  // the connection broke: PQgetResult reports it without waiting
      }
    }
    PGresult* r = PQgetResult(conn);
    if (r == nullptr) {
      break;
    }
    if (kept != nullptr && failed(kept)) {
      PQclear(r);  // the first failure is the one to report
    } else {
      PQclear(kept);
      kept = r;
    }
    if (PQstatus(conn) == CONNECTION_BAD && PQisBusy(conn) != 0) {
      break;
    }
  }
  return kept != nullptr ? kept : failedSend(conn);
}

bool idleConnectionAlive(PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK) {
    return false;
  }
  const int fd = PQsocket(conn);
  if (fd < 0) {
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) > 0) {
    // Something came while no statement ran: a notice, a setting, or the server's goodbye
    // followed by the end of the connection.
    if (PQconsumeInput(conn) == 0) {
      return false;
    }
    char probe;
    if ((p.revents & (POLLHUP | POLLERR)) != 0 || recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
      return false;
    }
  }
  return PQstatus(conn) == CONNECTION_OK;
}

}  // namespace engine
