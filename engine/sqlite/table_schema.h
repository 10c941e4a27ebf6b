#pragma once
// What the cursor needs to know of an SQLite table: its columns, its key, and the SQL text of
// every statement it runs on it (identifiers quoted, every value a parameter).
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/field_def.h"

namespace engine {

struct TableSchema {
  std::string name;  // as the database spells it
  std::vector<FieldDef> fields;
  std::vector<bool> writable;    // false for generated columns
  std::vector<bool> hasDefault;  // a DEFAULT clause applies when the column is left out
  // The key's columns as field indexes in key order; empty when the table is keyed by rowid.
  std::vector<int> keyFields;
  // A rowid table whose key columns may hold NULL: the rowid follows the key (record_order.h).
  bool rowidTiebreak = false;
  std::string rowidName;  // "rowid" or an unused alias of it, when the rowid is part of the key

  bool keyedByRowid() const { return keyFields.empty(); }
  bool selectsRowid() const { return keyedByRowid() || rowidTiebreak; }
  int keySize() const { return static_cast<int>(keyFields.size()) + (selectsRowid() ? 1 : 0); }

  // SELECT of every field (plus the rowid when it is part of the key) with the given tail.
  std::string select(const std::string& tail) const;
  // INSERT of the writable fields marked in `included`; RETURNING the stored row.
  std::string insert(const std::vector<bool>& included) const;
  // UPDATE of every writable field of the record that `where` matches; RETURNING the stored row.
  std::string update(const std::string& where) const;
  std::string remove(const std::string& where) const;

 private:
  std::string returning() const;
};

// Reads the schema of the table named `name` (matched without regard to case) in `db`.
// Throws EngineError(kErrNoSuchTable) when the database has no such table; `context` names
// the file in messages.
TableSchema readTableSchema(sqlite3* db, const std::string& name, const std::string& context);

}  // namespace engine
