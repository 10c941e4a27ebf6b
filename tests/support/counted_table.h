#pragma once
// A table counted as on an earlier run of the program: the engine keeps the count in its
// cache, so a dataset opened on the unchanged file numbers its records from the start.
#include <filesystem>
#include <string>

#include "engine/database.h"

namespace testing_support {

inline void CountInAdvance(const std::filesystem::path& folder, const std::string& tableName) {
  auto cursor = engine::Database::atFolder(folder).openTable(tableName);
  while (cursor->backgroundSlice()) {
  }
}

}  // namespace testing_support
