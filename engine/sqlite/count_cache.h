#pragma once
// The engine's cache of table counts and key samples across runs, under
// $XDG_CACHE_HOME/dbengine/ (never in or beside the user's file). It is a hint, never the
// truth: a count read back numbers the records at once, and the table counts again in the
// background and corrects itself (see sqlite_table.cpp). An entry is taken only for the very
// file it was taken from, as far as can be seen without opening it outside SQLite: the same
// device and inode, size and modification time (from stat, which opens nothing) and header
// fields read through the connection's own file (change counter, page and freelist counts,
// schema cookie), which every commit to a rollback-journal file moves. A WAL file's header
// need not move on a commit: its count is never cached.
//
// An entry is small and strict: a regular file of at most kMaxEntryBytes, opened without
// following a symlink and without waiting (a FIFO in its place is refused), with a checksum
// over its fields, written to a new file and renamed into place. Its sample is thinned to fit.
#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "engine/sqlite/key_sample.h"

namespace engine {

inline constexpr std::size_t kMaxEntryBytes = 8192;

// What identifies the state of a table file's content.
struct TableFileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint32_t changeCounter = 0;
  std::uint32_t pageCount = 0;
  std::uint32_t freelistCount = 0;
  std::uint32_t schemaCookie = 0;
  bool operator==(const TableFileState&) const = default;
};

// The file's device and inode, as the connection was opened on.
struct FileInode {
  dev_t device = 0;
  ino_t inode = 0;
};

// Reads the state of `file` under a read transaction of `db` (its open connection) and calls
// `use` with it inside that transaction, so that no commit lands between the reads and what
// `use` does. Does nothing when the state cannot be trusted: a WAL file, a path that no longer
// names the file the connection has (`opened`), an unreadable header, a transaction already
// open.
void withTableFileState(sqlite3* db, const std::filesystem::path& file, const FileInode& opened,
                        const std::function<void(const TableFileState&)>& use);

struct CachedCount {
  std::int64_t count = 0;
  std::vector<KeySample::Entry> entries;  // a thinned sample, in key order
};

// The cached count of the file in that state, or nothing.
std::optional<CachedCount> loadCachedCount(const TableFileState& state);
// Keeps the count for the file in that state; failures are ignored (it is only a cache).
void saveCachedCount(const TableFileState& state, const KeySample& sample);

}  // namespace engine
