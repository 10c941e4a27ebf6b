#pragma once
// The throwaway PostgreSQL server that scripts/test.sh starts for the server tests, named by
// ALMAZI_PG_HOST, _PORT, _USER, _PASSWORD, _DATABASE and _CTL. Without it the server tests skip:
// they never touch a server they did not start.
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

inline std::string PgEnv(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

inline bool PgServerAvailable() { return !PgEnv("ALMAZI_PG_HOST").empty(); }

// libpq's connection string for the test server, optionally with a search path.
inline std::string PgConninfo(const std::string& schema = {}) {
  std::string info = "host='" + PgEnv("ALMAZI_PG_HOST") + "' port=" + PgEnv("ALMAZI_PG_PORT") +
                     " dbname=" + PgEnv("ALMAZI_PG_DATABASE") + " user=" + PgEnv("ALMAZI_PG_USER") +
                     " password=" + PgEnv("ALMAZI_PG_PASSWORD") + " connect_timeout=10";
  if (!schema.empty()) {
    info += " options='-c search_path=" + schema + "'";
  }
  return info;
}

// Runs SQL on the test server over a connection of its own; the first column of the last
// result's first row as text ("" for none or NULL). Throws on failure.
inline std::string PgExec(const std::string& sql, const std::string& schema = {}) {
  PGconn* conn = PQconnectdb(PgConninfo(schema).c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot connect to the test server: " + why);
  }
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(conn, sql.c_str());
  const ExecStatusType status = PQresultStatus(r);
  std::string out;
  if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) {
    out = PQgetvalue(r, 0, 0);
  }
  std::string why = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(conn);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error("SQL failed on the test server: " + why + " in: " + sql);
  }
  return out;
}

// A schema of its own on the test server, named as alias `alias` (driver postgres) in an
// engine configuration of its own (DBENGINE_CONFIG). Without a user in the alias, libpq logs
// in from PGUSER and PGPASSWORD, set here. The schema is dropped afterwards.
class PgAlias {
 public:
  explicit PgAlias(const std::string& alias = "TESTDB", const std::string& user = {}) {
    static std::atomic<int> counter{0};
    schema_ = "almazi_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PgExec("CREATE SCHEMA " + schema_);
    setenv("PGUSER", PgEnv("ALMAZI_PG_USER").c_str(), 1);
    setenv("PGPASSWORD", PgEnv("ALMAZI_PG_PASSWORD").c_str(), 1);
    writeConfig(alias, user);
    const char* old = std::getenv("DBENGINE_CONFIG");
    saved_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv("DBENGINE_CONFIG", config().c_str(), 1);
  }
  ~PgAlias() {
    if (saved_) {
      setenv("DBENGINE_CONFIG", saved_->c_str(), 1);
    } else {
      unsetenv("DBENGINE_CONFIG");
    }
    try {
      PgExec("DROP SCHEMA " + schema_ + " CASCADE");
    } catch (...) {
    }
  }
  PgAlias(const PgAlias&) = delete;
  PgAlias& operator=(const PgAlias&) = delete;

  const std::string& schema() const { return schema_; }
  std::filesystem::path config() const { return dir_.path() / "aliases.ini"; }
  // Runs SQL in the schema; the first value of its result.
  std::string exec(const std::string& sql) const { return PgExec(sql, schema_); }

  // Adds a second alias on the same schema (for a second client with other settings).
  void addAlias(const std::string& alias, const std::string& user = {}) { writeConfig(alias, user); }

 private:
  void writeConfig(const std::string& alias, const std::string& user) {
    std::ofstream ini(config(), std::ios::app);
    ini << "[" << alias << "]\ndriver = postgres\nhost = " << PgEnv("ALMAZI_PG_HOST")
        << "\nport = " << PgEnv("ALMAZI_PG_PORT") << "\ndatabase = " << PgEnv("ALMAZI_PG_DATABASE")
        << "\nschema = " << schema_ << "\n";
    if (!user.empty()) {
      ini << "user = " << user << "\n";
    }
  }

  TempDir dir_;
  std::string schema_;
  std::optional<std::string> saved_;
};

}  // namespace testing_support
