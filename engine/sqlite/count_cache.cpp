/*
 * Reads a SQLite table file's state from stat and its header under a read transaction, and keeps
 * the table's count and key sample in a per-user cache file named by device and inode. An entry is
 * the magic bytes, the state, the count, the entry count and the entries, in host byte order;
 * loadCachedCount takes it only when magic and state match, and parses the sample lazily.
 * saveCachedCount writes a temporary file and renames it into place.
 */
#include "engine/sqlite/count_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "engine/paths.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'d', 'b', 'c', 'o', 'u', 'n', 't', '2'};

// Only device and inode name the file (device 2049, inode 131 gives 2049-131.count), so a later
// state of the same file overwrites the entry and the stored state decides whether it applies.
fs::path cacheFile(const TableFileState& state) {
  return userCacheFolder() / "dbengine" / (std::to_string(state.device) + "-" + std::to_string(state.inode) + ".count");
}

// Header integers are big-endian: bytes 00 00 01 02 give 258.
std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Binary reading and writing of the cache file, in this machine's byte order.
class Writer {
 public:
  explicit Writer(std::ofstream& out) : out_(out) {}
  template <typename T>
  void put(const T& v) {
    out_.write(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // A 32-bit length prefix, then the raw bytes, the shape Reader::bytes reads.
  void bytes(const void* data, std::uint32_t n) {
    put(n);
    out_.write(static_cast<const char*>(data), n);
  }
  // Reader::value maps tag 0 to null (no payload), 1 to an integer, 2 to a real, 3 to text, 4 to a
  // blob.
  void value(const Value& v) {
    put(static_cast<std::uint8_t>(v.index()));
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      put(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      put(*d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      bytes(s->data(), static_cast<std::uint32_t>(s->size()));
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      bytes(b->data.data(), static_cast<std::uint32_t>(b->data.size()));
    }
  }

 private:
  std::ofstream& out_;
};

// Reads from the whole cache file, held in memory: one read of the file, then plain copies.
class Reader {
 public:
  explicit Reader(std::string data) : data_(std::move(data)) {}
  // at_ never passes the end, so the subtraction cannot wrap.
  bool raw(void* out, size_t n) {
    if (data_.size() - at_ < n) {
      return false;
    }
    std::memcpy(out, data_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <typename T>
  bool get(T& v) {
    return raw(&v, sizeof v);
  }
  size_t remaining() const { return data_.size() - at_; }
  bool bytes(std::string& s) {
    std::uint32_t n = 0;
    if (!get(n) || n > data_.size() - at_) {
      return false;
    }
    s.assign(data_, at_, n);
    at_ += n;
    return true;
  }
  // An unknown tag or a short payload returns false, and the caller then drops the whole sample.
  bool value(Value& v) {
    std::uint8_t tag = 0;
    if (!get(tag)) {
      return false;
    }
    switch (tag) {
      case 0:
        v = std::monostate{};
        return true;
      case 1: {
        std::int64_t i = 0;
        const bool ok = get(i);
        v = i;
        return ok;
      }
      case 2: {
        double d = 0;
        const bool ok = get(d);
        v = d;
        return ok;
      }
      case 3: {
        std::string s;
        const bool ok = bytes(s);
        v = std::move(s);
        return ok;
      }
      case 4: {
        std::string s;
        const bool ok = bytes(s);
        v = Bytes{std::vector<unsigned char>(s.begin(), s.end())};
        return ok;
      }
      default:
        return false;
    }
  }

 private:
  std::string data_;
  size_t at_ = 0;
};

void putState(Writer& w, const TableFileState& s) {
  w.put(s.device);
  w.put(s.inode);
  w.put(s.size);
  w.put(s.mtimeNs);
  w.put(s.changeCounter);
}

bool getState(Reader& r, TableFileState& s) {
  return r.get(s.device) && r.get(s.inode) && r.get(s.size) && r.get(s.mtimeNs) && r.get(s.changeCounter);
}

}  // namespace

void withTableFileState(sqlite3* db, const fs::path& file, const std::function<void(const TableFileState&)>& use) {
  // A transaction already open would make BEGIN fail and leave the reads unguarded by one of our
  // own.
  if (sqlite3_get_autocommit(db) == 0) {
    return;
  }
  // A read transaction holds off every commit while the file is looked at.
  if (sqlite3_exec(db, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // BEGIN may have taken effect before the SELECT failed; that transaction must not outlive this
    // call.
    if (sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return;
  }
  std::optional<TableFileState> state;
  unsigned char header[100] = {};
  struct stat st {};
  // If the file cannot be opened or its 100-byte header read in full, state stays empty and use is
  // not called.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (fstat(fd, &st) == 0 && pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
      // Bytes 18 and 19 are the header's write and read format versions; 2 marks WAL mode.
      const bool wal = header[18] == 2 || header[19] == 2;
      struct stat walSt {};
      // A WAL-mode file still counts when its -wal file is missing or empty.
      const bool walEmpty = stat((file.string() + "-wal").c_str(), &walSt) != 0 || walSt.st_size == 0;
      if (!wal || walEmpty) {
        // Seconds and nanoseconds join: 2 s and 5 ns give 2000000005; the change counter sits at
        // header offset 24.
        state = TableFileState{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                               static_cast<std::int64_t>(st.st_size),
                               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                               bigEndian32(header + 24)};
      }
    }
    ::close(fd);
  }
  try {
    if (state) {
      use(*state);
    }
  } catch (...) {
    // The transaction ends even when use throws; the exception then goes on to the caller.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    throw;
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

std::optional<CachedCount> loadCachedCount(const TableFileState& state) {
  std::ifstream in(cacheFile(state), std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::string data;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // An empty file or one above 1 GiB gives nothing before any memory is taken.
  if (size <= 0 || size > (std::streamoff{1} << 30)) {
    return std::nullopt;
  }
  data.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(data.data(), size)) {
    return std::nullopt;
  }
  // Shared so the lazy sample below keeps the data alive after this returns.
  const auto reader = std::make_shared<Reader>(std::move(data));
  Reader& r = *reader;
  char magic[sizeof kMagic] = {};
  TableFileState stored;
  CachedCount cached;
  std::uint64_t entries = 0;
  // Each entry takes at least 12 bytes, so with 120 bytes left at most 10 entries are accepted;
  // this bounds the reserve below.
  if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !getState(r, stored) ||
      !(stored == state) || !r.get(cached.count) || !r.get(entries) ||
      entries > r.remaining() / (sizeof(std::int64_t) + sizeof(std::uint32_t))) {
    return std::nullopt;
  }
  // The sample is read when it is first needed: most opens need only the count.
  cached.entries = [reader, entries] {
    std::vector<KeySample::Entry> sample;
    sample.reserve(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
      KeySample::Entry e;
      std::uint32_t width = 0;
      // Any bad entry, or a width above 64, yields an empty sample rather than a partial one.
      if (!reader->get(e.below) || !reader->get(width) || width > 64) {
        return std::vector<KeySample::Entry>{};  // no sample: still right, only slower
      }
      e.key.resize(width);
      for (Value& v : e.key) {
        if (!reader->value(v)) {
          return std::vector<KeySample::Entry>{};
        }
      }
      sample.push_back(std::move(e));
    }
    return sample;
  };
  return cached;
}

void saveCachedCount(const TableFileState& state, const KeySample& sample) {
  std::error_code ec;
  const fs::path target = cacheFile(state);
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return;
  }
  // The folder is set to owner-only whether or not it was just created; a failure here is ignored.
  fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  // The process id keeps two processes saving the same entry out of one temporary file.
  const fs::path temp = target.string() + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      return;
    }
    Writer w(out);
    out.write(kMagic, sizeof kMagic);
    putState(w, state);
    w.put(sample.covered());
    w.put(static_cast<std::uint64_t>(sample.entries().size()));
    for (const KeySample::Entry& e : sample.entries()) {
      w.put(e.below);
      w.put(static_cast<std::uint32_t>(e.key.size()));
      for (const Value& v : e.key) {
        w.value(v);
      }
    }
    // A failed write leaves no temporary file; the scope closes the stream before the rename.
    if (!out.flush()) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  // It holds key values of the user's table: for the user's eyes only, like its folder.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  // rename replaces the old entry in one step, so a reader finds the old file or the new one; on
  // failure the temporary file is removed.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
  }
}

}  // namespace engine
