#pragma once
// The engine's cache of table counts and key samples across runs, under
// $XDG_CACHE_HOME/dbengine/ (never in or beside the user's file). An entry is trusted only for
// the very file it was taken from, unchanged: same device and inode, size, modification time
// and SQLite's file change counter, which every commit to a rollback-journal file moves. A
// WAL file's counter need not move on a commit, so its entry is used (and written) only while
// its "-wal" file is absent or empty, when the main file holds every commit.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/sqlite/key_sample.h"

namespace engine {

// What identifies the state of a table file's content.
struct TableFileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint32_t changeCounter = 0;
  bool operator==(const TableFileState&) const = default;
};

// Reads the state of `file` under a read transaction of `db` (its open connection) and calls
// `use` with it inside that transaction, so that no commit lands between the reads and what
// `use` does. Does nothing when the state cannot be proved (a WAL file with a non-empty
// "-wal", an unreadable header, a transaction already open).
void withTableFileState(sqlite3* db, const std::filesystem::path& file,
                        const std::function<void(const TableFileState&)>& use);

struct CachedCount {
  std::int64_t count = 0;
  // Reads the sample's entries (none when they cannot be read), once.
  std::function<std::vector<KeySample::Entry>()> entries;
};

// The cached count of the file in that state, or nothing.
std::optional<CachedCount> loadCachedCount(const TableFileState& state);
// Keeps the count for the file in that state; failures are ignored (it is only a cache).
void saveCachedCount(const TableFileState& state, const KeySample& sample);

}  // namespace engine
