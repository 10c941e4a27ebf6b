#pragma once
// Record write locks that every process opening the same table sees.
//
// The locks live in a companion file in the folder of the table file's real path, named by the
// file's inode (".dbengine-<inode>.lck", created on first use), so that every name of the file
// finds the same locks: a symlink, a "./.." path, a hard link beside it, the folder through a
// bind mount or another mount point. Each lock is taken on a second lock file as well, in the
// machine's folder for lock files and named by device and inode, which a hard link in another
// folder meets too. They are Linux open-file-description locks on one byte per record. Such a
// lock belongs to the open file, not to the process: a second RecordLocks in the same process
// conflicts with the first, closing the file releases all of its locks, and so does the death
// of the process. The table file itself is never opened here: closing a descriptor on it would
// drop SQLite's own locks.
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
  // Sets or clears the byte's lock on that lock file; nothing for -1 (a file not had).
  void setLock(int fd, off_t offset, short type);
  void openLockFiles();

  std::filesystem::path table_;        // its real path
  std::filesystem::path file_;         // the folder's lock file
  std::filesystem::path machineFile_;  // the machine's lock file (none: the folder's alone)
  std::string context_;
  int fd_ = -1;
  int machineFd_ = -1;
  std::map<std::string, off_t> held_;  // serialized key -> its byte (two keys may share one)
};

}  // namespace engine
