#include "engine/sqlite/sample_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/engine_error.h"
#include "engine/sqlite/sqlite_statement.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

void fillFrom(const fs::path& file, const std::string& context) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection db(handle);
  if (rc != SQLITE_OK) {
    throw sqliteError(handle, rc, context);
  }
  db.exec("BEGIN", context);
  db.exec(sampleTableScript(), context);
  db.exec("COMMIT", context);
}

}  // namespace

void writeSampleTable(const fs::path& file) {
  const std::string context = file.string();
  // Built under a temporary name in the same folder, then renamed into place, so that the table
  // appears whole or not at all; the rename never replaces an existing file.
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(getpid()));
  removeQuietly(temp);
  try {
    fillFrom(temp, context);
  } catch (const EngineError& e) {
    removeQuietly(temp);
    std::vector<ErrorEntry> entries{{"Cannot create the sample table.", context}};
    entries.insert(entries.end(), e.entries().begin(), e.entries().end());
    throw EngineError(e.code(), std::move(entries));
  }
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    removeQuietly(temp);
    throw EngineError(kErrIo, "Cannot create the sample table: " + std::string(std::strerror(err)), context);
  }
}

}  // namespace engine
