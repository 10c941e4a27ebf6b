#pragma once
// What a query's last run proves about its next one. A read-only statement that calls no
// function whose answer can change by itself returns the same rows as long as no connection
// committed to an attached file: the answer is kept only while SQLite's data version of each
// attached schema, read on the query's own connection, stands. The file's identity, size and
// time can only make it run again (a file replaced or copied over under the connection moves
// no version), never keep an answer. When the only commits since were our own table
// connection's (own_writes.h), the answer is brought up to date from the rows it wrote.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

namespace engine {

class WriteLog;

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

  // The state of every schema now; reads `PRAGMA data_version` on each, after the version of
  // our own writer on the file when there is one schema. Throws EngineError.
  void capture(sqlite3* db, const std::vector<Schema>& schemas);
  // Compares the schemas with the captured state. FileReplaced names a schema whose file is
  // another file now (or was rewritten without moving the version): it must be attached again.
  Check check(sqlite3* db, const std::vector<Schema>& schemas, std::string* replaced) const;
  void forget() {
    states_.clear();
    result_.reset();
    own_.reset();
  }

  // The rows changed since, the remembered first row, and the first row now (nothing when it
  // cannot be told); called inside the read transaction that the answer is then taken from.
  using Update = std::function<std::optional<std::optional<Row>>(const std::optional<Row>&, std::vector<std::int64_t>)>;
  // After a check found a change: when every commit since the capture was our own writer's,
  // asks `update` for the first row now from the rows of `table` it wrote, and remembers that
  // as if the statement had run. False (nothing changed) when that cannot be told.
  bool followOwnWrites(sqlite3* db, const std::vector<Schema>& schemas, const std::string& table,
                       const Update& update);

  // The first row of the last run (empty optional inside when it had none).
  void remember(std::optional<Row> row) { result_ = std::move(row); }
  const std::optional<std::optional<Row>>& result() const { return result_; }

 private:
  struct State {
    std::int64_t dataVersion = 0;
    std::optional<FileIdentity> file;
  };
  static State stateOf(sqlite3* db, const Schema& schema);

  // Where our own writer stood at the capture: its log's length and its data version.
  struct Own {
    std::shared_ptr<WriteLog> log;
    std::uint64_t written = 0;
    std::int64_t writerVersion = 0;
  };

  std::vector<State> states_;
  std::optional<std::optional<Row>> result_;
  std::optional<Own> own_;
};

}  // namespace engine
