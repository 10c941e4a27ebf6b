#pragma once
// Record write locks that every process opening the same table sees.
//
// The locks live in a companion file next to the table file's real path ("<table file>.lck",
// created on first use), so that a symlink or a second path to the table finds the same locks,
// as Linux open-file-description locks on one byte per record. Such a lock belongs to the open
// file, not to the process: a second RecordLocks in the same process conflicts with the first,
// closing the file releases all of its locks, and so does the death of the process. The table
// file itself is never opened here: closing a descriptor on it would drop SQLite's own locks.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/value.h"

namespace engine {

// The byte that stands for a key: a single non-negative integer key is its own offset, any
// other key a 62-bit hash of its serialization (the same in every process).
off_t lockOffset(const RecordKey& key);

class RecordLocks {
 public:
  // `context` names the table in error messages.
  RecordLocks(const std::filesystem::path& tableFile, std::string context);
  ~RecordLocks();
  RecordLocks(const RecordLocks&) = delete;
  RecordLocks& operator=(const RecordLocks&) = delete;

  // Takes the record's lock, or does nothing when this object holds it already.
  // Throws EngineError(kErrRecordLocked) when anyone else holds it, without waiting.
  void lock(const RecordKey& key);
  // Releases the record's lock; nothing when it is not held.
  void unlock(const RecordKey& key);
  bool holds(const RecordKey& key) const;
  const std::filesystem::path& lockFile() const { return file_; }

 private:
  void setLock(off_t offset, short type);
  void openLockFile();

  std::filesystem::path table_;
  std::filesystem::path file_;
  std::string context_;
  int fd_ = -1;
  std::map<std::string, off_t> held_;  // serialized key -> its byte (two keys may share one)
};

}  // namespace engine
