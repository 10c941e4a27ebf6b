/*
 * Sets up and answers the first-row check for one statement without running it. of() accepts the
 * statement only when simpleSelect recognizes it, the schema version matches before and after its
 * looks, the table is a plain rowid table without triggers or rowid-named columns, and the plan
 * reads it in rowid order. It then creates a temporary view of the table with the rowid added, and
 * prepares on it a match for one rowid. after() re-reads rows through rowAt with that match, and
 * the destructor drops the view.
 */
#include "engine/sqlite/row_answer.h"

#include <algorithm>

#include "engine/engine_error.h"
#include "engine/sqlite/simple_select.h"
#include "engine/text_util.h"

namespace engine {
namespace {

// of() refuses tables with a column of this name and conditions naming it, so the view can carry
// the rowid under it.
constexpr const char* kRowidColumn = "almazi$rowid";
constexpr const char* kKeyedView = "temp.\"almazi$keyed\"";

void dropKeyedView(sqlite3* db) {
  sqlite3_exec(db, (std::string("DROP VIEW IF EXISTS ") + kKeyedView).c_str(), nullptr, nullptr, nullptr);
}

// The rows of a statement of a single column, as text.
std::vector<std::string> texts(sqlite3* db, const std::string& sql, const std::vector<std::string>& args,
                               const std::string& context) {
  const Statement statement(db, sql, context);
  StatementRun run(statement, context);
  int index = 1;
  for (const std::string& a : args) {
    index = run.bind(index, Value{a});
  }
  std::vector<std::string> out;
  while (run.step()) {
    const Value v = run.column(0);
    out.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
  }
  return out;
}

// The plan reads the table alone, by a scan or a range of its rowid, so in rowid order.
bool readsInRowidOrder(sqlite3* db, const std::string& sql, const SimpleSelect& shape, const std::string& context) {
  const Statement plan(db, "EXPLAIN QUERY PLAN " + sql, context);
  StatementRun run(plan, context);
  std::vector<std::string> steps;
  while (run.step()) {
    // Column 3 of EXPLAIN QUERY PLAN is the detail text, e.g. "SCAN t" or "SEARCH t USING INTEGER
    // PRIMARY KEY (rowid>?)".
    const Value v = run.column(3);
    steps.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
  }
  if (steps.size() != 1) {
    return false;
  }
  std::string_view step = steps.front();
  for (std::string_view verb : {"SCAN ", "SEARCH "}) {
    if (step.substr(0, verb.size()) == verb) {
      step.remove_prefix(verb.size());
      const std::string_view name = step.substr(0, step.find(' '));
      const std::string_view rest = step.substr(name.size());
      const bool ours = equalsIgnoringCase(name, shape.table) || equalsIgnoringCase(name, shape.alias) ||
                        equalsIgnoringCase(name, shape.table + "." + shape.table);
      constexpr std::string_view kRowidRange = " USING INTEGER PRIMARY KEY (";
      // Only a bare scan, or a search by rowid range, counts: "SCAN t USING INDEX i" leaves text
      // after the name and gives false.
      return ours && (rest.empty() || (verb == "SEARCH " && rest.substr(0, kRowidRange.size()) == kRowidRange));
    }
  }
  return false;
}

// The column of the result that holds the rowid (an INTEGER PRIMARY KEY), or -1.
int rowidColumnOf(sqlite3* db, sqlite3_stmt* statement, const std::string& schema, const std::string& context) {
  const std::vector<std::string> key =
      texts(db, "SELECT name FROM pragma_table_info(?1, ?1) WHERE pk > 0 AND upper(type) = 'INTEGER'", {schema},
            context);
  const std::vector<std::string> keys = texts(db, "SELECT name FROM pragma_table_info(?1, ?1) WHERE pk > 0", {schema}, context);
  // An INTEGER PRIMARY KEY DESC is no rowid: SQLite gives it an index of its own.
  const std::vector<std::string> keyIndex =
      texts(db, "SELECT name FROM pragma_index_list(?1, ?1) WHERE origin = 'pk'", {schema}, context);
  // Only a single INTEGER key column with no index of its own is the rowid.
  if (key.size() != 1 || keys.size() != 1 || !keyIndex.empty()) {
    return -1;
  }
  int found = -1;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) {
    const char* name = sqlite3_column_name(statement, i);
    if (name != nullptr && equalsIgnoringCase(name, key.front())) {
      // Two result columns of that name leave unclear which one shows the rowid.
      if (found >= 0) {
        return -1;
      }
      found = i;
    }
  }
  return found;
}

}  // namespace

RowAnswer::RowAnswer(sqlite3* db, Statement match, int columns, int rowidColumn, std::int64_t schemaVersion,
                     std::string context)
    : db_(db),
      match_(std::move(match)),
      columns_(columns),
      rowidColumn_(rowidColumn),
      schemaVersion_(schemaVersion),
      context_(std::move(context)) {}

// The view goes with it: left over a table detached later, it could stop the statement preparing.
RowAnswer::~RowAnswer() {
  // The match on the view is finalized before the view is dropped.
  match_ = Statement();
  dropKeyedView(db_);
}

std::unique_ptr<RowAnswer> RowAnswer::of(sqlite3* db, sqlite3_stmt* statement, const std::string& sql,
                                         const std::string& schema, const std::string& columns,
                                         std::int64_t version, const std::string& context) {
  const std::optional<SimpleSelect> shape = simpleSelect(sql, kRowidColumn);
  if (!shape || !equalsIgnoringCase(shape->table, schema)) {
    return nullptr;
  }
  try {
    const std::string q = quoteIdentifier(schema);
    const auto schemaVersion = [&] {
      const Statement pragma(db, "PRAGMA " + q + ".schema_version", context);
      StatementRun run(pragma, context);
      run.step();
      return run.columnInt(0);
    };
    // Every look below is at the schema the columns were read at, or none counts.
    if (schemaVersion() != version) {
      return nullptr;
    }
    // A table with rowids (whose changes SQLite's update hook names) and no trigger.
    const std::vector<std::string> kind = texts(
        db, "SELECT type || '/' || wr FROM pragma_table_list WHERE schema = ?1 COLLATE NOCASE AND name = ?1 COLLATE NOCASE",
        {schema}, context);
    const std::vector<std::string> triggers = texts(db, "SELECT name FROM " + q + ".sqlite_schema WHERE type = 'trigger'", {}, context);
    const std::vector<std::string> shadowed = texts(
        db,
        "SELECT name FROM pragma_table_xinfo(?1, ?1) WHERE lower(name) IN ('rowid', 'oid', '_rowid_', 'almazi$rowid')",
        {schema}, context);
    if (kind != std::vector<std::string>{"table/0"} || !triggers.empty() || !shadowed.empty() ||
        !readsInRowidOrder(db, sql, *shape, context)) {
      return nullptr;
    }
    {
      const Statement drop(db, std::string("DROP VIEW IF EXISTS ") + kKeyedView, context);
      StatementRun(drop, context).step();
      // The view has the statement's select list, so the condition and alias resolve as in the
      // statement, with the rowid last under the reserved name.
      const Statement create(db,
                             std::string("CREATE TEMP VIEW \"almazi$keyed\" AS SELECT ") + columns + ", rowid AS \"" +
                                 kRowidColumn + "\" FROM " + q + "." + q,
                             context);
      StatementRun(create, context).step();
    }
    std::string text = std::string("SELECT * FROM ") + kKeyedView + " AS " + quoteIdentifier(shape->alias) +
                       " WHERE \"" + kRowidColumn + "\" = ?1";
    if (!shape->condition.empty()) {
      text += " AND (" + shape->condition + "\n)";
    }
    Statement match(db, text, context);
    // The same columns as the statement's, the rowid after them.
    const int count = sqlite3_column_count(statement);
    // The match must give the statement's columns name for name, plus the rowid, or rowAt would
    // give rows of another shape.
    if (sqlite3_column_count(match.get()) != count + 1) {
      dropKeyedView(db);
      return nullptr;
    }
    for (int i = 0; i < count; ++i) {
      const char* a = sqlite3_column_name(statement, i);
      const char* b = sqlite3_column_name(match.get(), i);
      if (a == nullptr || b == nullptr || std::string_view(a) != b) {
        dropKeyedView(db);
        return nullptr;
      }
    }
    const int rowidColumn = rowidColumnOf(db, statement, schema, context);
    // Read again: a schema change during the looks above would make them disagree with the
    // columns.
    if (schemaVersion() != version) {
      dropKeyedView(db);
      return nullptr;
    }
    return std::unique_ptr<RowAnswer>(new RowAnswer(db, std::move(match), count, rowidColumn, version, context));
  } catch (const EngineError&) {
    dropKeyedView(db);
    return nullptr;  // told nothing: the statement runs in full
  }
}

std::optional<Row> RowAnswer::rowAt(std::int64_t rowid) {
  StatementRun run(match_, context_);
  run.bind(1, Value{rowid});
  // No row: that rowid is gone or fails the condition.
  if (!run.step()) {
    return std::nullopt;
  }
  Row row;
  row.reserve(static_cast<size_t>(columns_));
  // The rowid the view adds last is left out.
  for (int i = 0; i < columns_; ++i) {
    row.push_back(run.column(i));
  }
  return row;
}

std::optional<std::optional<Row>> RowAnswer::after(const std::optional<Row>& first, std::vector<std::int64_t> changed) {
  std::optional<std::int64_t> firstRowid;
  std::optional<Row> now;
  if (first) {
    if (rowidColumn_ < 0 || static_cast<size_t>(rowidColumn_) >= first->size() ||
        !std::holds_alternative<std::int64_t>((*first)[static_cast<size_t>(rowidColumn_)])) {
      return std::nullopt;
    }
    firstRowid = std::get<std::int64_t>((*first)[static_cast<size_t>(rowidColumn_)]);
    // The old first row is read again, as it may itself have changed or left.
    now = rowAt(*firstRowid);
    if (!now) {
      return std::nullopt;  // it left: which row follows it only a run can tell
    }
  }
  // Ascending, the first changed row that matches has the least rowid; e.g. old first at rowid 10
  // and changed {12, 3, 7}: if 3 no longer matches and 7 does, 7 becomes the first, and 12 is
  // never read.
  std::sort(changed.begin(), changed.end());
  for (const std::int64_t rowid : changed) {
    if (firstRowid && rowid >= *firstRowid) {
      break;
    }
    if (std::optional<Row> row = rowAt(rowid)) {
      now = std::move(row);
      break;
    }
  }
  // With no old first and no matching changed row, the inner optional is empty: the answer is
  // known and still empty.
  return std::optional<std::optional<Row>>(std::move(now));
}

}  // namespace engine
