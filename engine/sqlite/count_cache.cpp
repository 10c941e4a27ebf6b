#include "engine/sqlite/count_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/paths.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'d', 'b', 'c', 'o', 'u', 'n', 't', '2'};

fs::path cacheFile(const TableFileState& state) {
  return userCacheFolder() / "dbengine" / (std::to_string(state.device) + "-" + std::to_string(state.inode) + ".count");
}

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
  void bytes(const void* data, std::uint32_t n) {
    put(n);
    out_.write(static_cast<const char*>(data), n);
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

 private:
  std::ofstream& out_;
};

class Reader {
 public:
  explicit Reader(std::ifstream& in) : in_(in) {}
  template <typename T>
  bool get(T& v) {
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(&v), sizeof v));
  }
  bool bytes(std::string& s) {
    std::uint32_t n = 0;
    if (!get(n) || n > (64u << 20)) {
      return false;
    }
    s.resize(n);
    return static_cast<bool>(in_.read(s.data(), n));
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
      case 1: {
        std::int64_t i = 0;
        v = i;
        return get(std::get<std::int64_t>(v));
      }
      case 2: {
        double d = 0;
        v = d;
        return get(std::get<double>(v));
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
  std::ifstream& in_;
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
  unsigned char header[100] = {};
  struct stat st {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (fstat(fd, &st) == 0 && pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
      const bool wal = header[18] == 2 || header[19] == 2;
      struct stat walSt {};
      const bool walEmpty = stat((file.string() + "-wal").c_str(), &walSt) != 0 || walSt.st_size == 0;
      if (!wal || walEmpty) {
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
  Reader r(in);
  char magic[sizeof kMagic] = {};
  TableFileState stored;
  CachedCount cached;
  std::uint64_t entries = 0;
  if (!in.read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !getState(r, stored) ||
      !(stored == state) || !r.get(cached.count) || !r.get(entries) || entries > (1u << 26)) {
    return std::nullopt;
  }
  cached.entries.reserve(entries);
  for (std::uint64_t i = 0; i < entries; ++i) {
    KeySample::Entry e;
    std::uint32_t width = 0;
    if (!r.get(e.below) || !r.get(width) || width > 64) {
      return std::nullopt;
    }
    e.key.resize(width);
    for (Value& v : e.key) {
      if (!r.value(v)) {
        return std::nullopt;
      }
    }
    cached.entries.push_back(std::move(e));
  }
  return cached;
}

void saveCachedCount(const TableFileState& state, const KeySample& sample) {
  std::error_code ec;
  const fs::path target = cacheFile(state);
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return;
  }
  fs::permissions(target.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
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
    if (!out.flush()) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
  }
}

}  // namespace engine
