#pragma once
// Direct SQLite access for tests: build table files and read back what was written.
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace testing_support {

// Runs SQL on a file (created when missing) over a connection of its own.
inline void ExecSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + file.string());
  }
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err != nullptr ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("SQL failed: " + message + " in: " + sql);
  }
}

// The first column of the first row of a query, as text ("" for none or NULL).
inline std::string QueryText(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out = t != nullptr ? reinterpret_cast<const char*>(t) : "";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// A temp folder defined as an alias through an engine configuration file of its own, set in
// DBENGINE_CONFIG for the lifetime of the object.
class AliasFolder {
 public:
  explicit AliasFolder(const std::string& alias = "TESTDB") {
    const char* old = std::getenv("DBENGINE_CONFIG");
    if (old != nullptr) {
      saved_ = old;
      hadOld_ = true;
    }
    std::ofstream ini(config());
    ini << "[" << alias << "]\ndriver = sqlite\npath = " << dir_.path().string() << "\n";
    ini.close();
    setenv("DBENGINE_CONFIG", config().c_str(), 1);
  }
  ~AliasFolder() {
    if (hadOld_) {
      setenv("DBENGINE_CONFIG", saved_.c_str(), 1);
    } else {
      unsetenv("DBENGINE_CONFIG");
    }
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }
  std::filesystem::path config() const { return dir_.path() / "aliases.ini"; }

 private:
  TempDir dir_;
  std::string saved_;
  bool hadOld_ = false;
};

// SQL inserting n rows numbered 1..n into T(ID, NAME) in one transaction.
inline std::string NumberedRows(const std::string& table, int n) {
  return "BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" + std::to_string(n) +
         ") INSERT INTO \"" + table + "\"(ID, NAME) SELECT x, 'R' || x FROM c; COMMIT;";
}

}  // namespace testing_support
