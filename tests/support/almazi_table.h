#pragma once
// The window's table file: Almazi.db holding ALMAZI(ID, NAME, YEAR_1), one row per year given.
#include <filesystem>
#include <string>
#include <vector>

#include "support/sqlite_file.h"

namespace testing_support {

// The years are SQL literals ("1900", "NULL"); row i gets ID i and NAME "N<i>", from 1.
inline void WriteAlmazi(const std::filesystem::path& file, const std::vector<std::string>& years) {
  std::string sql = R"(BEGIN; CREATE TABLE "ALMAZI" ("ID" INTEGER PRIMARY KEY, "NAME" VARCHAR(30), "YEAR_1" INTEGER);)";
  for (size_t i = 0; i < years.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sql += "INSERT INTO ALMAZI VALUES (" + n + ", 'N" + n + "', " + years[i] + ");";
  }
  ExecSql(file, sql + "COMMIT;");
}

}  // namespace testing_support
