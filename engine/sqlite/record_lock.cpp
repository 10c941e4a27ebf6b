#include "engine/sqlite/record_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/engine_error.h"
#include "engine/sqlite/stable_hash.h"

namespace engine {
namespace {

// A type tag and the bytes of each value, lengths included, so that distinct keys differ.
std::string serializeKey(const RecordKey& key) {
  std::string out;
  auto append = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  for (const Value& v : key) {
    out += static_cast<char>(v.index());
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      append(i, sizeof *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      append(d, sizeof *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      const std::uint64_t n = s->size();
      append(&n, sizeof n);
      out += *s;
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      const std::uint64_t n = b->data.size();
      append(&n, sizeof n);
      append(b->data.data(), b->data.size());
    }
  }
  return out;
}

}  // namespace

off_t lockOffset(const RecordKey& key) {
  if (key.size() == 1) {
    if (const auto* i = std::get_if<std::int64_t>(&key[0]); i != nullptr && *i >= 0) {
      return static_cast<off_t>(*i);
    }
  }
  return static_cast<off_t>(stableHash(serializeKey(key)) & ((std::uint64_t{1} << 62) - 1));
}

namespace {

// The table's real path: every name of the file leads to one lock file.
std::filesystem::path realPath(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(file, ec);
  return ec ? std::filesystem::absolute(file, ec).lexically_normal() : real;
}

}  // namespace

RecordLocks::RecordLocks(const std::filesystem::path& tableFile, std::string context)
    : table_(realPath(tableFile)), file_(table_.string() + ".lck"), context_(std::move(context)) {}

RecordLocks::~RecordLocks() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

void RecordLocks::lock(const RecordKey& key) {
  std::string id = serializeKey(key);
  if (held_.count(id) != 0) {
    return;
  }
  openLockFile();
  const off_t offset = lockOffset(key);
  setLock(offset, F_WRLCK);
  held_.emplace(std::move(id), offset);
}

// Whoever may write the table must be able to lock its records: a lock file this process
// creates gets the table file's permission bits and group, whatever the umask.
void RecordLocks::openLockFile() {
  if (fd_ >= 0) {
    return;
  }
  struct stat table {};
  const bool known = stat(table_.c_str(), &table) == 0;
  const mode_t mode = known ? (table.st_mode & 0666) : 0666;
  fd_ = open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    if (known) {
      (void)!fchown(fd_, static_cast<uid_t>(-1), table.st_gid);  // not a member of the group: keep ours
      (void)!fchmod(fd_, mode);
    }
  } else if (errno == EEXIST) {
    fd_ = open(file_.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd_ < 0) {
    throw EngineError(kErrIo, "Cannot open the table's lock file: " + std::string(std::strerror(errno)),
                      file_.string());
  }
}

bool RecordLocks::holds(const RecordKey& key) const { return held_.count(serializeKey(key)) != 0; }

void RecordLocks::unlock(const RecordKey& key) {
  auto it = held_.find(serializeKey(key));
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
  setLock(offset, F_UNLCK);
}

void RecordLocks::setLock(off_t offset, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
    return;
  }
  if (errno == EAGAIN || errno == EACCES) {
    throw EngineError(kErrRecordLocked, kTextRecordLocked, context_);
  }
  throw EngineError(kErrIo, "Cannot lock the record: " + std::string(std::strerror(errno)), file_.string());
}

}  // namespace engine
