#pragma once
// What a query's last run proves about its next one. A read-only statement that calls no
// function whose answer can change by itself returns the same rows as long as no attached
// table file changed: SQLite's data version of each attached schema stands, and each file is
// the same file (a file replaced under the connection does not move the version).
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

namespace engine {

// The identity and state of one file on disk: device, inode, size and modification time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
  bool sameFile(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

// The identity of `path`, or nothing when it cannot be read.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// An authorizer that clears `*deterministic` (an int) when a statement being prepared calls a
// function outside the built-ins whose answer depends on their arguments alone.
int deterministicFunctionsOnly(void* deterministic, int action, const char*, const char* name, const char*,
                               const char*);

class QueryResultMemo {
 public:
  struct Schema {
    std::string name;  // the schema name the file is attached under
    std::string file;
  };

  // What a check found.
  enum class Check { Unchanged, Changed, FileReplaced };

  // The state of every schema now; reads `PRAGMA data_version` on each. Throws EngineError.
  void capture(sqlite3* db, const std::vector<Schema>& schemas);
  // Compares the schemas with the captured state. FileReplaced names a schema whose file is
  // another file now (or was rewritten without moving the version): it must be attached again.
  Check check(sqlite3* db, const std::vector<Schema>& schemas, std::string* replaced) const;
  void forget() {
    states_.clear();
    result_.reset();
  }

  // The first row of the last run (empty optional inside when it had none).
  void remember(std::optional<Row> row) { result_ = std::move(row); }
  const std::optional<std::optional<Row>>& result() const { return result_; }

 private:
  struct State {
    std::int64_t dataVersion = 0;
    std::optional<FileIdentity> file;
  };
  static State stateOf(sqlite3* db, const Schema& schema);

  std::vector<State> states_;
  std::optional<std::optional<Row>> result_;
};

}  // namespace engine
