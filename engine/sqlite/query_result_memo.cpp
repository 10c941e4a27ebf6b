#include "engine/sqlite/query_result_memo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/engine_error.h"
#include "engine/sqlite/own_writes.h"
#include "engine/sqlite/sqlite_statement.h"
#include "engine/text_util.h"

namespace engine {

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

namespace {

// Built-in functions whose result depends on their arguments alone. Dates and times are left
// out ('now'), as are random(), changes() and the like.
constexpr std::array<std::string_view, 40> kDeterministic = {
    "abs",     "avg",    "char",  "coalesce", "count",   "format",       "glob",       "group_concat",
    "hex",     "ifnull", "iif",   "instr",    "length",  "like",         "likelihood", "likely",
    "lower",   "ltrim",  "max",   "min",      "nullif",  "octet_length", "printf",     "quote",
    "replace", "round",  "rtrim", "sign",     "soundex", "string_agg",   "substr",     "substring",
    "sum",     "total",  "trim",  "typeof",   "unicode", "unlikely",     "upper",      "zeroblob"};

}  // namespace

int deterministicFunctionsOnly(void* deterministic, int action, const char*, const char* name, const char*,
                               const char*) {
  if (action == SQLITE_FUNCTION) {
    const std::string_view fn = name != nullptr ? name : "";
    const bool known = std::any_of(kDeterministic.begin(), kDeterministic.end(),
                                   [&](std::string_view d) { return equalsIgnoringCase(d, fn); });
    if (!known) {
      *static_cast<int*>(deterministic) = 0;
    }
  }
  return SQLITE_OK;
}

QueryResultMemo::State QueryResultMemo::stateOf(sqlite3* db, const Schema& schema) {
  State state;
  // The file first: a change between the two reads then shows as a moved version.
  state.file = fileIdentity(schema.file);
  const Statement pragma(db, "PRAGMA " + quoteIdentifier(schema.name) + ".data_version", schema.file);
  StatementRun run(pragma, schema.file);
  if (run.step()) {
    state.dataVersion = run.columnInt(0);
  }
  return state;
}

void QueryResultMemo::capture(sqlite3* db, const std::vector<Schema>& schemas) {
  forget();
  // The writer's version first: equal to a later reading, it proves that no other connection
  // committed from here on, before the versions below are read and the statement runs.
  if (schemas.size() == 1) {
    const std::optional<FileIdentity> file = fileIdentity(schemas.front().file);
    std::shared_ptr<WriteLog> log = file ? WriteLog::of(*file) : nullptr;
    const std::optional<std::int64_t> version = log ? log->writerVersion() : std::nullopt;
    if (version) {
      own_ = Own{log, log->written(), *version};
    }
  }
  for (const Schema& s : schemas) {
    states_.push_back(stateOf(db, s));
  }
}

QueryResultMemo::Check QueryResultMemo::check(sqlite3* db, const std::vector<Schema>& schemas,
                                              std::string* replaced) const {
  if (!result_ || states_.size() != schemas.size()) {
    return Check::Changed;
  }
  Check found = Check::Unchanged;
  for (size_t i = 0; i < schemas.size(); ++i) {
    const State now = stateOf(db, schemas[i]);
    const State& then = states_[i];
    const bool sameFile = now.file && then.file && now.file->sameFile(*then.file);
    // Rewritten in place without a new version (copied over, say): the connection's page cache
    // may hold the old pages, so the file is attached afresh as for a replaced one.
    const bool rewrittenQuietly = sameFile && now.dataVersion == then.dataVersion && !(*now.file == *then.file);
    if (!sameFile || rewrittenQuietly) {
      if (replaced != nullptr) {
        *replaced = schemas[i].name;
      }
      return Check::FileReplaced;
    }
    if (now.dataVersion != then.dataVersion) {
      found = Check::Changed;
    }
  }
  return found;
}

bool QueryResultMemo::followOwnWrites(sqlite3* db, const std::vector<Schema>& schemas, const std::string& table,
                                      const Update& update) {
  if (!own_ || !result_ || schemas.size() != 1 || states_.size() != 1) {
    return false;
  }
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  std::optional<std::optional<Row>> row;
  std::optional<std::int64_t> version;
  State now;
  try {
    // Starts the read transaction that everything below reads.
    now = stateOf(db, schemas.front());
    const bool sameFile = now.file && states_.front().file && now.file->sameFile(*states_.front().file);
    // Read after the transaction began: unmoved, no other connection committed before it.
    version = own_->log->writerVersion();
    const std::optional<std::vector<std::int64_t>> rows = own_->log->rowsSince(own_->written, table);
    if (sameFile && version && *version == own_->writerVersion && rows) {
      row = update(*result_, *rows);
    }
  } catch (const EngineError&) {
    row.reset();  // told nothing: the statement runs
  }
  // Ends the read transaction; it changed nothing, so a failure to end it loses nothing.
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  if (!row) {
    return false;
  }
  states_.front() = now;
  own_->written = own_->log->written();
  own_->writerVersion = *version;
  result_ = std::move(*row);
  return true;
}

}  // namespace engine
