#pragma once
// Encrypted table files for tests, written and read through SQLite3 Multiple Ciphers' own
// pragmas: the cipher settings of each format, then the key.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testing_support {

// The pragmas that select each format before the key.
inline constexpr const char* kSqlCipher4 = "PRAGMA cipher='sqlcipher'; PRAGMA legacy=4;";
inline constexpr const char* kSqlCipher3 = "PRAGMA cipher='sqlcipher'; PRAGMA legacy=3;";
inline constexpr const char* kLibraryDefault = "";

// Runs `sql` on `file` (created when missing) keyed with `password` in the format of `cipher`;
// the first column of the last row returned, as text.
inline std::string ExecKeyed(const std::filesystem::path& file, const std::string& cipher, const std::string& password,
                             const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string last;
  auto keep = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
    return 0;
  };
  const std::string all = cipher + "PRAGMA key='" + password + "';" + sql;
  char* err = nullptr;
  const int rc = sqlite3_exec(db, all.c_str(), keep, &last, &err);
  const std::string message = err != nullptr ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("SQL failed: " + message);
  }
  return last;
}

// The whole file, as bytes.
inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
