#include "engine/sqlite/table_schema.h"

#include <algorithm>
#include <utility>

#include "engine/sqlite/sqlite_statement.h"
#include "engine/text_util.h"

namespace engine {
namespace {

std::string placeholders(size_t n) { return joined(std::vector<std::string>(n, "?"), ", "); }

// The first of SQLite's names for the rowid that no column has taken, or empty.
std::string freeRowidName(const std::vector<FieldDef>& fields) {
  for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
    if (std::none_of(fields.begin(), fields.end(),
                     [candidate](const FieldDef& f) { return equalsIgnoringCase(f.name, candidate); })) {
      return candidate;
    }
  }
  return {};
}

// The stored name of the table and whether it is a WITHOUT ROWID table; false when absent.
bool findTable(sqlite3* db, const std::string& name, const std::string& context, std::string& storedName,
               bool& withoutRowid) {
  Statement statement(db,
                      "SELECT name, wr FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name = ?1 COLLATE NOCASE",
                      context);
  StatementRun run(statement, context);
  run.bind(1, Value{name});
  if (!run.step()) {
    return false;
  }
  storedName = std::get<std::string>(run.column(0));
  withoutRowid = run.columnInt(1) != 0;
  return true;
}

}  // namespace

TableSchema readTableSchema(sqlite3* db, const std::string& name, const std::string& context) {
  TableSchema schema;
  bool withoutRowid = false;
  if (!findTable(db, name, context, schema.name, withoutRowid)) {
    throw EngineError(kErrNoSuchTable, {{"Table " + name + " does not exist in the database file.", context},
                                        {"A table file must hold a table named as the file (without .db).", {}}});
  }

  struct Column {
    bool notNull;
    bool hasDefault;
    int pk;
    bool generated;
  };
  std::vector<Column> columns;
  Statement info(db, "SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk, hidden FROM pragma_table_xinfo(?1)",
                 context);
  StatementRun run(info, context);
  run.bind(1, Value{schema.name});
  while (run.step()) {
    const std::int64_t hidden = run.columnInt(5);
    if (hidden == 1) {
      continue;  // a hidden column of a virtual table
    }
    const Value type = run.column(1);
    schema.fields.push_back(fieldDefFromDeclaration(std::get<std::string>(run.column(0)),
                                                    isNull(type) ? std::string() : std::get<std::string>(type)));
    columns.push_back({run.columnInt(2) != 0, run.columnInt(3) != 0, static_cast<int>(run.columnInt(4)), hidden >= 2});
  }

  std::vector<std::pair<int, int>> pk;  // (position in the key, field index)
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].pk > 0) {
      pk.emplace_back(columns[i].pk, static_cast<int>(i));
    }
  }
  std::sort(pk.begin(), pk.end());
  // An INTEGER PRIMARY KEY of a rowid table is the rowid itself: SQLite assigns it when empty.
  const bool rowidAlias =
      !withoutRowid && pk.size() == 1 && toUpperAscii(trimmed(schema.fields[pk[0].second].declaredType)) == "INTEGER";
  // SQLite lets a rowid table's other keys hold NULL (a WITHOUT ROWID table's key never does);
  // the rowid then follows the key, under a name no column has taken.
  schema.rowidTiebreak = !withoutRowid && !pk.empty() && !rowidAlias &&
                         std::any_of(pk.begin(), pk.end(), [&](const auto& p) { return !columns[p.second].notNull; });
  if (schema.rowidTiebreak) {
    schema.rowidName = freeRowidName(schema.fields);
    schema.rowidTiebreak = !schema.rowidName.empty();
  }
  for (size_t i = 0; i < columns.size(); ++i) {
    FieldDef& f = schema.fields[i];
    const Column& c = columns[i];
    f.primaryKey = c.pk > 0;
    // A key that orders the records alone needs a value though not declared NOT NULL: NULLs there
    // would compare as unknown.
    f.required = !c.generated && !c.hasDefault && (c.notNull || (f.primaryKey && !rowidAlias && !schema.rowidTiebreak));
    f.readOnly = c.generated;
    schema.writable.push_back(!c.generated);
    schema.hasDefault.push_back(c.hasDefault);
  }
  for (const auto& [position, field] : pk) {
    schema.keyFields.push_back(field);
  }
  if (schema.keyedByRowid()) {
    schema.rowidName = freeRowidName(schema.fields);
    if (schema.rowidName.empty()) {
      throw EngineError(
          kErrSql, "The table has no primary key, and columns named rowid, _rowid_ and oid hide its row ids.", context);
    }
  }
  return schema;
}

std::string TableSchema::returning() const {
  std::vector<std::string> names;
  for (const FieldDef& f : fields) {
    names.push_back(quoteIdentifier(f.name));
  }
  if (selectsRowid()) {
    names.push_back(rowidName);
  }
  return joined(names, ", ");
}

std::string TableSchema::select(const std::string& tail) const {
  return "SELECT " + returning() + " FROM " + quoteIdentifier(name) + " " + tail;
}

std::string TableSchema::insert(const std::vector<bool>& included) const {
  std::vector<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (writable[i] && included[i]) {
      names.push_back(quoteIdentifier(fields[i].name));
    }
  }
  const std::string head = "INSERT INTO " + quoteIdentifier(name);
  const std::string values =
      names.empty() ? " DEFAULT VALUES" : " (" + joined(names, ", ") + ") VALUES (" + placeholders(names.size()) + ")";
  return head + values + " RETURNING " + returning();
}

std::string TableSchema::update(const std::string& where) const {
  std::vector<std::string> sets;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (writable[i]) {
      sets.push_back(quoteIdentifier(fields[i].name) + " = ?");
    }
  }
  return "UPDATE " + quoteIdentifier(name) + " SET " + joined(sets, ", ") + " " + where + " RETURNING " + returning();
}

std::string TableSchema::remove(const std::string& where) const {
  return "DELETE FROM " + quoteIdentifier(name) + " " + where;
}

}  // namespace engine
