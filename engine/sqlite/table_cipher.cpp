#include "engine/sqlite/table_cipher.h"

#include <array>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/engine_error.h"
#include "engine/password_prompt.h"
#include "engine/secret.h"
#include "engine/text_util.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// As long as the table's own calls wait for another program's write to end.
constexpr int kBusyTimeoutMs = 1000;

constexpr std::array kFormats{CipherFormat::SqlCipher4, CipherFormat::SqlCipher3, CipherFormat::LibraryDefault};

// The session's passwords, in the order given, and the key that opened each file.
struct Session {
  struct Key {
    CipherFormat format;
    std::size_t password;  // index into passwords
  };
  std::vector<std::unique_ptr<Secret>> passwords;
  std::map<std::string, Key> opened;  // by the file's real path
  // A reader on a worker thread (find, export) reads the keys while the UI thread may add one.
  std::recursive_mutex mutex;
};

Session& session() {
  static Session s;  // its passwords are wiped as it is destroyed at exit
  return s;
}

std::string realPath(const fs::path& file) {
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  return ec ? fs::absolute(file, ec).lexically_normal().string() : real.string();
}

// Whether a key opens what `db` holds as `schema`: SQLite reads the schema with it.
// Throws for any failure other than the wrong key.
bool schemaReads(sqlite3* db, const std::string& schema, const std::string& context) {
  const std::string sql = "SELECT count(*) FROM " + quoteIdentifier(schema) + ".sqlite_schema";
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    return true;
  }
  if ((rc & 0xff) == SQLITE_NOTADB) {
    return false;
  }
  throw sqliteError(db, rc, context);
}

// `file` opened fresh with `password` in `format`, or nothing when that key does not open it.
std::optional<Connection> openWith(const fs::path& file, int flags, CipherFormat format, const Secret& password,
                                   const std::string& context) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
  Connection db(handle);
  if (rc != SQLITE_OK) {
    throw sqliteError(handle, rc, context);
  }
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  useCipherFormat(handle, format);
  rc = sqlite3_key_v2(handle, "main", password.data(), static_cast<int>(password.size()));
  if (rc != SQLITE_OK) {
    throw sqliteError(handle, rc, context);
  }
  if (!schemaReads(handle, "main", context)) {
    return std::nullopt;
  }
  return db;
}

[[noreturn]] void throwNoPassword(const std::string& context) {
  throw EngineError(kErrNoRights, {{"The table is encrypted and no password given opened it.", context}});
}

// The key that opens `file`: the one that opened it before, else the first of the session's
// passwords in the first format that `opens`, asking for more passwords while none does.
// `opens` returns whether the key opens the file; it throws for any other failure.
template <typename Opens>
Session::Key findKey(const fs::path& file, const std::string& context, Opens opens) {
  Session& s = session();
  const std::lock_guard<std::recursive_mutex> hold(s.mutex);
  const std::string id = realPath(file);
  const auto known = s.opened.find(id);
  if (known != s.opened.end() && opens(known->second.format, *s.passwords[known->second.password])) {
    return known->second;
  }
  std::size_t tried = 0;
  bool refused = false;
  for (;;) {
    for (; tried < s.passwords.size(); ++tried) {
      for (CipherFormat format : kFormats) {
        if (opens(format, *s.passwords[tried])) {
          return s.opened[id] = Session::Key{format, tried};
        }
      }
    }
    Secret typed;
    if (!askPassword({file.filename().string(), refused}, typed)) {
      throwNoPassword(context);
    }
    refused = true;
    // A password tried already would only fail again.
    bool isNew = !typed.empty();
    for (const auto& p : s.passwords) {
      isNew = isNew && !(*p == typed);
    }
    if (isNew) {
      s.passwords.push_back(std::make_unique<Secret>(std::move(typed)));
    }
  }
}

}  // namespace

void useCipherFormat(sqlite3* db, CipherFormat format) {
  const bool sqlCipher = format != CipherFormat::LibraryDefault;
  sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index(sqlCipher ? "sqlcipher" : "chacha20"));
  if (sqlCipher) {
    sqlite3mc_config_cipher(db, "sqlcipher", "legacy", format == CipherFormat::SqlCipher4 ? 4 : 3);
  }
}

bool holdsEncryptedFile(sqlite3* db) {
  const int rc = sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
  if ((rc & 0xff) != SQLITE_NOTADB) {
    return false;
  }
  constexpr int kPage = 512;  // SQLite's smallest page: every file it writes is whole pages
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return false;
  }
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < kPage || size % kPage != 0) {
    return false;
  }
  std::array<unsigned char, kPage> page{};
  if (file->pMethods->xRead(file, page.data(), kPage, 0) != SQLITE_OK ||
      std::memcmp(page.data(), "SQLite format 3", 16) == 0) {
    return false;
  }
  // Random bytes take about 220 of the 256 values in a page; text or a filler far fewer.
  std::bitset<256> seen;
  for (unsigned char b : page) {
    seen.set(b);
  }
  return seen.count() >= 160;
}

bool isEncryptedFile(const fs::path& file) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const Connection db(handle);
  return rc == SQLITE_OK && holdsEncryptedFile(handle);
}

Connection openEncrypted(const fs::path& file, int flags, const std::string& context) {
  Connection opened;
  findKey(file, context, [&](CipherFormat format, const Secret& password) {
    std::optional<Connection> db = openWith(file, flags, format, password, context);
    if (db) {
      opened = std::move(*db);
    }
    return db.has_value();
  });
  return opened;
}

Connection openEncryptedWithKnownKey(const fs::path& file, int flags, const std::string& context) {
  Session& s = session();
  const std::lock_guard<std::recursive_mutex> hold(s.mutex);
  const auto known = s.opened.find(realPath(file));
  if (known != s.opened.end()) {
    if (std::optional<Connection> db =
            openWith(file, flags, known->second.format, *s.passwords[known->second.password], context)) {
      return std::move(*db);
    }
  }
  throwNoPassword(context);
}

void attachEncrypted(sqlite3* db, const std::string& schema, const fs::path& file, const std::string& context) {
  const Statement attach(db, "ATTACH ?1 AS " + quoteIdentifier(schema) + " KEY ?2", context);
  const Statement detach(db, "DETACH " + quoteIdentifier(schema), context);
  findKey(file, context, [&](CipherFormat format, const Secret& password) {
    useCipherFormat(db, format);
    sqlite3_stmt* stmt = attach.get();
    sqlite3_bind_text(stmt, 1, file.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, password.data(), static_cast<int>(password.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) {
      if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_NOTADB) {
        return false;
      }
      throw sqliteError(db, rc, context);
    }
    if (schemaReads(db, schema, context)) {
      return true;
    }
    sqlite3_step(detach.get());
    sqlite3_reset(detach.get());
    return false;
  });
}

void forgetPasswords() {
  Session& s = session();
  const std::lock_guard<std::recursive_mutex> hold(s.mutex);
  s.opened.clear();
  s.passwords.clear();
}

}  // namespace engine
