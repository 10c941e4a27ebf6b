#include "engine/sqlite/record_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/engine_error.h"
#include "engine/keyset_core.h"
#include "engine/sqlite/stable_hash.h"

namespace engine {

off_t lockOffset(const RecordKey& key) {
  if (key.size() == 1) {
    if (const auto* i = std::get_if<std::int64_t>(&key[0]); i != nullptr && *i >= 0) {
      return static_cast<off_t>(*i);
    }
  }
  return static_cast<off_t>(stableHash(keyBytes(key)) & ((std::uint64_t{1} << 62) - 1));
}

namespace {

struct Identity {
  std::filesystem::path real;  // the table's real path
  bool known = false;          // stat() answered: the fields below hold
  struct stat st {};
};

Identity identify(const std::filesystem::path& tableFile) {
  Identity id;
  std::error_code ec;
  id.real = std::filesystem::canonical(tableFile, ec);
  if (ec) {
    id.real = std::filesystem::absolute(tableFile, ec).lexically_normal();
  }
  id.known = stat(id.real.c_str(), &id.st) == 0;
  return id;
}

// In the folder of the real path, named by the inode; the real path's name when the table
// cannot be looked at.
std::filesystem::path folderLockFile(const Identity& id) {
  if (!id.known) {
    return id.real.string() + ".lck";
  }
  return id.real.parent_path() / (".dbengine-" + std::to_string(id.st.st_ino) + ".lck");
}

// In the machine's folder for lock files, named by device and inode: it meets every name of
// the file on this machine, hard links in other folders too.
std::filesystem::path machineLockFile(const Identity& id) {
  if (!id.known) {
    return {};
  }
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::is_directory("/run/lock", ec) ? "/run/lock" : "/tmp";
  return folder / ("dbengine-" + std::to_string(id.st.st_dev) + "-" + std::to_string(id.st.st_ino) + ".lck");
}

// Opens (creating it when missing) a lock file, never through a symlink. Whoever may write the
// table must be able to lock its records: a lock file this process creates gets the table
// file's permission bits and group, whatever the umask. It is a file of its own, never the
// table file: a descriptor on that, once closed, would drop SQLite's locks. -1 and errno when
// it cannot be opened.
int openLock(const std::filesystem::path& file, const Identity& id) {
  struct stat existing {};
  if (id.known && lstat(file.c_str(), &existing) == 0 && existing.st_dev == id.st.st_dev &&
      existing.st_ino == id.st.st_ino) {
    errno = EEXIST;  // a hard link to the table itself in its place: never opened
    return -1;
  }
  const mode_t mode = id.known ? (id.st.st_mode & 0666) : 0666;
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) {
    if (id.known) {
      (void)!fchown(fd, static_cast<uid_t>(-1), id.st.st_gid);  // not a member of the group: keep ours
      (void)!fchmod(fd, mode);
    }
  } else if (errno == EEXIST) {
    fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  return fd;
}

}  // namespace

RecordLocks::RecordLocks(const std::filesystem::path& tableFile, std::string context) : context_(std::move(context)) {
  const Identity id = identify(tableFile);
  file_ = folderLockFile(id);
  machineFile_ = machineLockFile(id);
  table_ = id.real;
}

RecordLocks::~RecordLocks() {
  for (int fd : {fd_, machineFd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

void RecordLocks::lock(const RecordKey& key) {
  std::string id = keyBytes(key);
  if (held_.count(id) != 0) {
    return;
  }
  openLockFiles();
  const off_t offset = lockOffset(key);
  const bool shared = std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.second == offset; });
  if (!shared) {
    setLock(fd_, offset, F_WRLCK);
    try {
      setLock(machineFd_, offset, F_WRLCK);
    } catch (...) {
      setLock(fd_, offset, F_UNLCK);
      throw;
    }
  }
  held_.emplace(std::move(id), offset);
}

// The folder's lock file is required; the machine's is taken when it can be had (a folder for
// lock files that this user cannot write leaves the locks to the folder's file alone).
void RecordLocks::openLockFiles() {
  if (fd_ >= 0) {
    return;
  }
  const Identity id = identify(table_);
  fd_ = openLock(file_, id);
  if (fd_ < 0) {
    throw EngineError(kErrIo, "Cannot open the table's lock file: " + std::string(std::strerror(errno)),
                      file_.string());
  }
  if (!machineFile_.empty()) {
    machineFd_ = openLock(machineFile_, id);
  }
}

bool RecordLocks::holds(const RecordKey& key) const { return held_.count(keyBytes(key)) != 0; }

void RecordLocks::unlock(const RecordKey& key) {
  auto it = held_.find(keyBytes(key));
  if (it == held_.end()) {
    return;
  }
  const off_t offset = it->second;
  held_.erase(it);
  for (const auto& [other, otherOffset] : held_) {
    if (otherOffset == offset) {
      return;  // another held key shares the byte
    }
  }
  setLock(machineFd_, offset, F_UNLCK);
  setLock(fd_, offset, F_UNLCK);
}

void RecordLocks::setLock(int fd, off_t offset, short type) {
  if (fd < 0) {
    return;
  }
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) {
    return;
  }
  if (errno == EAGAIN || errno == EACCES) {
    throw EngineError(kErrRecordLocked, kTextRecordLocked, context_);
  }
  throw EngineError(kErrIo, "Cannot lock the record: " + std::string(std::strerror(errno)), file_.string());
}

}  // namespace engine
