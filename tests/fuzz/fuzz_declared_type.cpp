// A column's declared type, as a table file written by another program may hold it: read
// straight and through a real table's schema, it always gives a kind with sane sizes.
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine/engine_error.h"
#include "engine/field_def.h"
#include "engine/sqlite/table_schema.h"

namespace {

void CheckDef(const engine::FieldDef& def) {
  const bool sane = def.size >= 0 && def.precision >= 0 && def.scale >= 0 && def.scale <= def.precision &&
                    // a string's size 0 means a string of any length
                    std::string(engine::fieldKindName(def.kind)) != "Unknown";
  if (!sane) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string declared(reinterpret_cast<const char*>(data), size);
  CheckDef(engine::fieldDefFromDeclaration("C", declared));

  // The same text as the declared type of a column of a real table, when SQLite takes it.
  if (declared.find('\0') != std::string::npos) {
    return 0;
  }
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  const std::string create = "CREATE TABLE T (ID INTEGER PRIMARY KEY, C " + declared + ")";
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
    try {
      const engine::TableSchema schema = engine::readTableSchema(db, "T", "fuzz");
      for (const engine::FieldDef& def : schema.fields) {
        CheckDef(def);
      }
      if (schema.fields.size() != schema.writable.size() || schema.fields.size() != schema.hasDefault.size()) {
        __builtin_trap();
      }
    } catch (const engine::EngineError&) {
      // Refused with an engine error: fine.
    }
  }
  sqlite3_close(db);
  return 0;
}
