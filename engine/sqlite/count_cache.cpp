#include "engine/sqlite/count_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/paths.h"
#include "engine/sqlite/stable_hash.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'d', 'b', 'c', 'o', 'u', 'n', 't', '3'};

std::string entryName(const TableFileState& state) {
  return std::to_string(state.device) + "-" + std::to_string(state.inode) + ".count";
}

std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Closes a descriptor (of the cache, never of a table file) when it goes.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// The cache's folder, opened without following a symlink; with `create`, made when missing,
// and then (only then) given the user's alone mode. -1 when it cannot be had.
int openCacheFolder(bool create) {
  const fs::path folder = userCacheFolder() / "dbengine";
  bool made = false;
  if (create) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    made = ::mkdir(folder.c_str(), 0700) == 0;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 && made) {
    (void)!fchmod(fd, 0700);  // it holds key values of the user's tables
  }
  return fd;
}

// Binary writing of an entry, in this machine's byte order.
class Writer {
 public:
  template <typename T>
  void put(const T& v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void bytes(const void* data, std::uint32_t n) {
    put(n);
    out_.append(static_cast<const char*>(data), n);
  }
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
  std::string& text() { return out_; }

 private:
  std::string out_;
};

// Reading of an entry held in memory; every read checks the bytes left.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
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
  bool atEnd() const { return at_ == data_.size(); }
  bool bytes(std::string& s) {
    std::uint32_t n = 0;
    if (!get(n) || n > data_.size() - at_) {
      return false;
    }
    s.assign(data_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool value(Value& v) {
    std::uint8_t tag = 0;
    if (!get(tag)) {
      return false;
    }
    switch (tag) {
      case 0:
        v = std::monostate{};
        return true;
      case 1:
        return getAs<std::int64_t>(v);
      case 2:
        return getAs<double>(v);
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
  template <typename T>
  bool getAs(Value& v) {
    T t{};
    const bool ok = get(t);
    v = t;
    return ok;
  }
  std::string_view data_;
  size_t at_ = 0;
};

void putState(Writer& w, const TableFileState& s) {
  w.put(s.device);
  w.put(s.inode);
  w.put(s.size);
  w.put(s.mtimeNs);
  w.put(s.changeCounter);
  w.put(s.pageCount);
  w.put(s.freelistCount);
  w.put(s.schemaCookie);
}

bool getState(Reader& r, TableFileState& s) {
  return r.get(s.device) && r.get(s.inode) && r.get(s.size) && r.get(s.mtimeNs) && r.get(s.changeCounter) &&
         r.get(s.pageCount) && r.get(s.freelistCount) && r.get(s.schemaCookie);
}

// The entry's text for the count with every `stride`-th entry of the sample, checksum included.
std::string entryText(const TableFileState& state, const KeySample& sample, size_t stride) {
  Writer w;
  w.text().append(kMagic, sizeof kMagic);
  putState(w, state);
  w.put(sample.covered());
  const std::vector<KeySample::Entry>& all = sample.entries();
  const std::uint32_t kept = stride == 0 ? 0 : static_cast<std::uint32_t>(all.size() / stride);
  w.put(kept);
  for (std::uint32_t i = 0; i < kept; ++i) {
    const KeySample::Entry& e = all[(i + 1) * stride - 1];
    w.put(e.below);
    w.put(static_cast<std::uint32_t>(e.key.size()));
    for (const Value& v : e.key) {
      w.value(v);
    }
  }
  w.put(stableHash(w.text()));
  return std::move(w.text());
}

// The whole entry, or nothing unless it is a regular file of a size an entry can have. Never
// waits: a FIFO or device in its place is opened without blocking and refused.
std::optional<std::string> readEntry(int folder, const std::string& name) {
  const Descriptor in(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      static_cast<std::size_t>(st.st_size) > kMaxEntryBytes) {
    return std::nullopt;
  }
  std::string data(kMaxEntryBytes + 1, '\0');
  size_t got = 0;
  for (ssize_t n; got < data.size() && (n = ::read(in.fd, data.data() + got, data.size() - got)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  if (got > kMaxEntryBytes) {
    return std::nullopt;  // grew past the limit while read
  }
  data.resize(got);
  return data;
}

}  // namespace

void withTableFileState(sqlite3* db, const fs::path& file, const FileInode& opened,
                        const std::function<void(const TableFileState&)>& use) {
  if (sqlite3_get_autocommit(db) == 0) {
    return;
  }
  // A read transaction holds off every commit while the file is looked at.
  if (sqlite3_exec(db, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    if (sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return;
  }
  std::optional<TableFileState> state;
  // The header through the connection's own file: a descriptor of ours on the table file,
  // once closed, would drop every lock SQLite holds on it in this process.
  sqlite3_file* own = nullptr;
  unsigned char header[100] = {};
  struct stat st {};
  if (stat(file.c_str(), &st) == 0 && st.st_dev == opened.device && st.st_ino == opened.inode &&
      sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &own) == SQLITE_OK && own != nullptr &&
      own->pMethods != nullptr && own->pMethods->xRead(own, header, sizeof header, 0) == SQLITE_OK) {
    const bool wal = header[18] == 2 || header[19] == 2;
    if (!wal) {
      state = TableFileState{static_cast<std::uint64_t>(st.st_dev),
                             static_cast<std::uint64_t>(st.st_ino),
                             static_cast<std::int64_t>(st.st_size),
                             static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                             bigEndian32(header + 24),
                             bigEndian32(header + 28),
                             bigEndian32(header + 36),
                             bigEndian32(header + 40)};
    }
  }
  try {
    if (state) {
      use(*state);
    }
  } catch (...) {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    throw;
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

std::optional<CachedCount> loadCachedCount(const TableFileState& state) {
  const Descriptor folder(openCacheFolder(false));
  if (folder.fd < 0) {
    return std::nullopt;
  }
  const std::optional<std::string> data = readEntry(folder.fd, entryName(state));
  if (!data || data->size() < sizeof kMagic + sizeof(std::uint64_t)) {
    return std::nullopt;
  }
  const std::string_view fields(data->data(), data->size() - sizeof(std::uint64_t));
  std::uint64_t checksum = 0;
  std::memcpy(&checksum, data->data() + fields.size(), sizeof checksum);
  if (checksum != stableHash(fields)) {
    return std::nullopt;
  }
  Reader r{fields};
  char magic[sizeof kMagic] = {};
  TableFileState stored;
  CachedCount cached;
  std::uint32_t entries = 0;
  if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !getState(r, stored) ||
      !(stored == state) || !r.get(cached.count) || cached.count < 0 || !r.get(entries)) {
    return std::nullopt;
  }
  // The sample's entries, each numbered past the one before and within the count; an entry
  // that breaks that leaves no sample (still right, only slower).
  std::int64_t lastBelow = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    KeySample::Entry e;
    std::uint32_t width = 0;
    bool ok = r.get(e.below) && r.get(width) && width > 0 && width <= 64 && e.below > lastBelow &&
              e.below < cached.count;
    e.key.resize(ok ? width : 0);
    for (Value& v : e.key) {
      ok = ok && r.value(v);
    }
    if (!ok) {
      cached.entries.clear();
      return cached;
    }
    lastBelow = e.below;
    cached.entries.push_back(std::move(e));
  }
  if (!r.atEnd()) {
    cached.entries.clear();
  }
  return cached;
}

void saveCachedCount(const TableFileState& state, const KeySample& sample) {
  // Thinned until it fits: every second entry, every fourth... and at worst the count alone.
  std::string text;
  for (size_t stride = 1;; stride *= 2) {
    text = entryText(state, sample, stride > sample.entries().size() ? 0 : stride);
    if (text.size() <= kMaxEntryBytes || stride > sample.entries().size()) {
      break;
    }
  }
  const Descriptor folder(openCacheFolder(true));
  if (folder.fd < 0 || text.size() > kMaxEntryBytes) {
    return;
  }
  const std::string target = entryName(state);
  const std::string temp = target + ".tmp" + std::to_string(getpid());
  unlinkat(folder.fd, temp.c_str(), 0);  // left by an earlier process of this number
  // For the user's eyes only, like its folder: it holds key values of the table.
  bool written = false;
  {
    const Descriptor out(
        ::openat(folder.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) {
      return;
    }
    size_t done = 0;
    for (ssize_t n; done < text.size() && (n = ::write(out.fd, text.data() + done, text.size() - done)) != 0;) {
      if (n < 0 && errno != EINTR) {
        break;
      }
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    written = done == text.size();
  }
  if (!written || renameat(folder.fd, temp.c_str(), folder.fd, target.c_str()) != 0) {
    unlinkat(folder.fd, temp.c_str(), 0);
  }
}

}  // namespace engine
