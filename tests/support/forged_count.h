#pragma once
// A count cache entry as the engine writes it, for a table file as it is now, with a count of
// the test's choosing: what a forger who knows the format would leave.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "engine/sqlite/count_cache.h"

namespace testing_support {

inline void ForgeCountEntry(const std::filesystem::path& file, std::int64_t count) {
  sqlite3* db = nullptr;
  struct stat st {};
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK || stat(file.c_str(), &st) != 0) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  engine::KeySample sample;
  sample.restore({{engine::RecordKey{engine::Value{std::int64_t{5}}}, 1000}}, count);
  int written = 0;
  engine::withTableFileState(db, file, {st.st_dev, st.st_ino}, [&](const engine::TableFileState& state) {
    engine::saveCachedCount(state, sample);
    ++written;
  });
  sqlite3_close(db);
  if (written != 1) {
    throw std::runtime_error("the file's state cannot be read: " + file.string());
  }
}

}  // namespace testing_support
