/*
 * Sets up the benchmark tables and the engine's configuration. Root picks the run's folder and
 * points the engine's count cache into it, and Generate fills a SQLite file with synthetic rows.
 * AliasFor and ServerAliasFor register each table under an alias in a map that WriteConfig
 * rewrites whole into aliases.ini, with DBENGINE_CONFIG pointing at that file. Aliases are
 * remembered in the map, so each table is made at most once per process. The memory figures come
 * from /proc and getrusage.
 */
#include "bench_tables.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace bench {

namespace {

std::filesystem::path Root() {
  // Never destroyed, so that the removal at exit can still use it.
  static const std::filesystem::path* root = [] {
    // ALMAZI_BENCH_DIR keeps the tables across runs (the 10M one takes minutes to make).
    if (const char* kept = std::getenv("ALMAZI_BENCH_DIR"); kept != nullptr && *kept != '\0') {
      auto* p = new std::filesystem::path(kept);
      std::filesystem::create_directories(*p);
      setenv("XDG_CACHE_HOME", (*p / "cache").c_str(), 1);
      return p;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "almazi-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the mutable string.
    auto* p = new std::filesystem::path(mkdtemp(tmpl.data()));
    // The engine's cache of counts goes with the tables, not into the user's folder.
    setenv("XDG_CACHE_HOME", (*p / "cache").c_str(), 1);
    // Only a temporary folder is removed at exit; a folder kept through ALMAZI_BENCH_DIR survives.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Root(), ec);
    });
    return p;
  }();
  return *root;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = err != nullptr ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(message);
  }
}

void Generate(const std::filesystem::path& file, std::int64_t rows, Years years) {
  // Spread gives the years 1700 to 2029 (x % 330); the other choice gives 1700 to 1849, so none is
  // above 1850.
  const std::string year = years == Years::Spread ? "1700 + x % 330" : "1700 + x % 150";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=OFF;");
  Exec(db,
       "CREATE TABLE ALMAZI (ID INTEGER PRIMARY KEY, NAME VARCHAR(30) NOT NULL, CARATS FLOAT, YEAR_1 INTEGER, "
       "ORIGIN VARCHAR(40), COLOUR VARCHAR(20), VALUE_USD MONEY, RECORDED DATE, ON_DISPLAY BOOLEAN, NOTES TEXT)");
  // One transaction: the recursive CTE counts x from 1 to rows, and each x becomes one row with ID
  // x, so the IDs run from 1 to rows.
  Exec(db, "BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" + std::to_string(rows) +
               ") INSERT INTO ALMAZI SELECT x, 'Diamond ' || x, (x % 997) / 7.0, " + year +
               ", 'Mine ' || (x % 50), "
               "'White', (x % 10007) * 1000.0, '1990-01-01', x % 2, 'Note ' || x FROM c; COMMIT;");
  sqlite3_close(db);
}

}  // namespace

void TableSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(100000)->Arg(1000000);
  if (std::getenv("ALMAZI_BENCH_10M") != nullptr) {
    b->Arg(10000000);
  }
}

namespace {
std::string Suffix(std::int64_t rows, Years years) {
  // For 1000 rows, Spread gives "1000" and NoneAfter1850 gives "1000_OLD", hence the alias
  // BENCH1000_OLD and the folder t1000_OLD.
  return std::to_string(rows) + (years == Years::Spread ? "" : "_OLD");
}
}  // namespace

std::filesystem::path CacheFolder() { return Root() / "cache"; }

std::filesystem::path TableFileFor(std::int64_t rows, Years years) {
  // Each table gets a folder of its own because the alias's section names a folder, not a file.
  return Root() / ("t" + Suffix(rows, years)) / "Almazi.db";
}

namespace {

// Every alias made so far, with its section's lines; the configuration is rewritten with all.
std::map<std::string, std::string>& Sections() {
  static std::map<std::string, std::string> sections;
  return sections;
}

void WriteConfig() {
  // Truncates the file and writes every section again, so it lists all aliases made so far.
  std::ofstream ini(Root() / "aliases.ini");
  for (const auto& [name, body] : Sections()) {
    ini << "[" << name << "]\n" << body;
  }
  ini.close();
  setenv("DBENGINE_CONFIG", (Root() / "aliases.ini").c_str(), 1);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

std::string AliasFor(std::int64_t rows, Years years) {
  const std::string alias = "BENCH" + Suffix(rows, years);
  // A second call for the same table returns the alias without looking at the file again.
  if (Sections().count(alias) != 0) {
    return alias;
  }
  std::filesystem::path file = TableFileFor(rows, years);
  std::filesystem::create_directories(file.parent_path());
  // A file left by an earlier run in ALMAZI_BENCH_DIR is reused as it is.
  if (!std::filesystem::exists(file)) {
    Generate(file, rows, years);
  }
  Sections()[alias] = "driver = sqlite\npath = " + file.parent_path().string() + "\n";
  WriteConfig();
  return alias;
}

std::string ServerAliasFor(std::int64_t rows) {
  if (Env("ALMAZI_PG_HOST").empty()) {
    return {};
  }
  const std::string alias = "PGBENCH" + std::to_string(rows);
  if (Sections().count(alias) != 0) {
    return alias;
  }
  const std::string schema = "almazi_bench_" + std::to_string(rows);
  const std::string info = "host='" + Env("ALMAZI_PG_HOST") + "' port=" + Env("ALMAZI_PG_PORT") +
                           " dbname=" + Env("ALMAZI_PG_DATABASE") + " user=" + Env("ALMAZI_PG_USER") +
                           " password=" + Env("ALMAZI_PG_PASSWORD");
  PGconn* conn = PQconnectdb(info.c_str());
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // Drops and re-creates the schema on each process's first call, then runs ANALYZE so the planner
  // has statistics for the new table.
  const std::string sql = "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema + "; CREATE TABLE " +
                          schema + ".almazi (id integer PRIMARY KEY, name varchar(30), year_1 integer); INSERT INTO " +
                          schema + ".almazi SELECT x, 'Stone ' || x, 1700 + x % 330 FROM generate_series(1, " +
                          std::to_string(rows) + ") x; ANALYZE " + schema + ".almazi";
  PGresult* r = PQexec(conn, sql.c_str());
  // PQexec runs the whole string and returns the last statement's result, or the error that
  // stopped the run.
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // Read before PQfinish, which frees the connection that holds the message.
  const std::string why = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  if (!ok) {
    throw std::runtime_error("cannot make the server's bench table: " + why);
  }
  // The section written below holds no user or password; libpq reads these two variables for the
  // process's later connections.
  setenv("PGUSER", Env("ALMAZI_PG_USER").c_str(), 1);
  setenv("PGPASSWORD", Env("ALMAZI_PG_PASSWORD").c_str(), 1);
  Sections()[alias] = "driver = postgres\nhost = " + Env("ALMAZI_PG_HOST") + "\nport = " + Env("ALMAZI_PG_PORT") +
                      "\ndatabase = " + Env("ALMAZI_PG_DATABASE") + "\nschema = " + schema + "\n";
  WriteConfig();
  return alias;
}

double CurrentRssMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The second field of statm is the resident page count; when the read fails the result is 0.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
      resident = 0;
    }
    std::fclose(f);
  }
  // Pages times page size, in MB: 25,600 pages of 4096 bytes give 100 MB.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void ReportMemory(benchmark::State& state) {
  state.counters["rss_MB"] = CurrentRssMb();
  state.counters["peak_MB"] = PeakRssMb();
}

}  // namespace bench
