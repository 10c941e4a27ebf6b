#include "engine/sqlite/sqlite_query.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/engine_error.h"
#include "engine/field_kinds.h"
#include "engine/paths.h"
#include "engine/row_cursor.h"
#include "engine/sqlite/row_answer.h"
#include "engine/sqlite/table_cipher.h"
#include "engine/text_util.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// How long a run waits for a writer in another program to finish its transaction before it
// reports the table busy: the query reruns on the UI thread at every move of the table.
constexpr int kBusyTimeoutMs = 1000;

// The unqualified table name in SQLite's "no such table: X", or nothing for any other error.
std::optional<std::string> missingTableName(sqlite3* db) {
  constexpr std::string_view kPrefix = "no such table: ";
  const std::string_view message = sqlite3_errmsg(db);
  if (message.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  const std::string_view name = message.substr(kPrefix.size());
  if (name.empty() || name.find('.') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(name);
}

// The number a text reads as (spaces around it allowed), as SQLite would read it.
std::optional<double> numberIn(const unsigned char* text, int length) {
  std::string_view s(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
  }
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) {
    return std::nullopt;
  }
  return d;
}

// Texts that read as numbers in numeric order, after all others, which keep byte order.
int compareNumericText(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const auto* ta = static_cast<const unsigned char*>(a);
  const auto* tb = static_cast<const unsigned char*>(b);
  const std::optional<double> na = numberIn(ta, lengthA);
  const std::optional<double> nb = numberIn(tb, lengthB);
  if (na && nb) {
    return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  }
  if (na || nb) {
    return na ? 1 : -1;
  }
  const int common = std::memcmp(ta, tb, static_cast<size_t>(std::min(lengthA, lengthB)));
  return common != 0 ? common : lengthA - lengthB;
}

EngineError tableNotFound(const std::string& tableName, const std::string& where) {
  return EngineError(kErrNoSuchTable, "Table does not exist: " + tableName, where);
}

// The text encoding of a database file ("UTF-8", "UTF-16le", "UTF-16be"), read through a
// connection of its own so that SQLite, not us, opens and closes the file.
std::string textEncodingOf(const fs::path& file, const std::string& context) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  const Connection db(handle);
  if (rc != SQLITE_OK) {
    throw sqliteError(handle, rc, context);
  }
  const Statement pragma(handle, "PRAGMA encoding", context);
  StatementRun run(pragma, context);
  run.step();
  const Value v = run.column(0);
  return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string("UTF-8");
}

}  // namespace

SqliteQuery::SqliteQuery(std::filesystem::path folder, std::string sql)
    : folder_(std::move(folder)), context_(folder_.string()), sql_(std::move(sql)) {
  connect("UTF-8");
  prepare();
}

// A fresh in-memory main database; its text encoding must be that of the files attached to it.
void SqliteQuery::connect(const std::string& encoding) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  connection_ = Connection(db);
  if (rc != SQLITE_OK) {
    throw sqliteError(db, rc, context_);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (encoding != "UTF-8") {
    connection_.exec(("PRAGMA encoding = '" + encoding + "'").c_str(), context_);
  }
  sqlite3_set_authorizer(db, deterministicFunctionsOnly, &deterministic_);
  sqlite3_create_collation_v2(db, "NUMERIC_TEXT", SQLITE_UTF8, nullptr, compareNumericText, nullptr);
}

SqliteQuery::~SqliteQuery() = default;

// Prepares the text as given; each table SQLite does not know is attached from the folder
// and the text prepared again, until it prepares or a name has no file.
void SqliteQuery::prepare() {
  deterministic_ = 1;
  memo_.forget();
  rowAnswer_.reset();
  // A view over a table detached meanwhile would fail the statement's preparation.
  for (const auto& view : views_) {
    connection_.exec(("DROP VIEW IF EXISTS temp." + quoteIdentifier(view.first)).c_str(), context_);
  }
  views_.clear();
  viewedTypes_.clear();
  columnLists_.clear();
  for (;;) {
    sqlite3* db = connection_.get();
    try {
      statement_ = Statement(db, sql_, context_);
    } catch (const EngineError&) {
      const std::optional<std::string> name = missingTableName(db);
      if (!name) {
        throw;
      }
      const bool attachedAlready = std::any_of(attached_.begin(), attached_.end(),
                                               [&](const std::string& a) { return equalsIgnoringCase(a, *name); });
      const fs::path file = findFileIgnoringCase(folder_, *name + ".db");
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) {
        throw tableNotFound(*name, context_);
      }
      if (attachedAlready) {
        // The file is there but holds no table of that name.
        throw tableNotFound(*name, file.string());
      }
      attach(*name, file);
      continue;
    }
    break;
  }
  // Prepared on the tables themselves first: only a statement that reads alone sees the views.
  if (statement_ && sqlite3_stmt_readonly(statement_.get()) != 0 && rebuildViews()) {
    statement_ = Statement(connection_.get(), sql_, context_);
  }
  if (!statement_) {
    throw EngineError(kErrSql, "The SQL statement is empty.", context_);
  }
  memoable_ = sqlite3_stmt_readonly(statement_.get()) != 0 && deterministic_ != 0;
  setUpRowAnswer();
}

void SqliteQuery::setUpRowAnswer() {
  rowAnswer_.reset();
  if (!memoable_ || attached_.size() != 1 || columnLists_.size() != 1) {
    return;
  }
  const ColumnList& table = columnLists_.front();
  rowAnswer_ = RowAnswer::of(connection_.get(), statement_.get(), sql_, table.table, table.list, table.version,
                             context_);
}

bool SqliteQuery::followOwnWrites() {
  bool stale = false;
  const bool followed =
      memo_.followOwnWrites(connection_.get(), schemas_, attached_.front(),
                            [&](const std::optional<Row>& first, std::vector<std::int64_t> changed) {
                              if (schemaVersion(attached_.front()) != rowAnswer_->schemaVersion()) {
                                stale = true;  // the table changed its shape: set up again below
                                return std::optional<std::optional<Row>>();
                              }
                              return rowAnswer_->after(first, std::move(changed));
                            });
  if (stale) {
    rebuildStatement();
  }
  return followed;
}

// The first table attached sets the text encoding of the query's connection; a later table
// stored in another encoding cannot be read beside it and is refused.
void SqliteQuery::attach(const std::string& tableName, const fs::path& file) {
  const Value fileName = file.string();
  for (int attempt = 0;; ++attempt) {
    try {
      const Statement attach(connection_.get(), "ATTACH ? AS " + quoteIdentifier(tableName), context_);
      StatementRun run(attach, context_);
      run.bind(1, fileName);
      run.step();
      break;
    } catch (const EngineError&) {
      if (attempt == 0 && (sqlite3_extended_errcode(connection_.get()) & 0xff) == SQLITE_NOTADB &&
          isEncryptedFile(file)) {
        attachEncrypted(connection_.get(), tableName, file, file.string());
        break;
      }
      if (attempt > 0 ||
          std::string_view(sqlite3_errmsg(connection_.get())).find("text encoding") == std::string_view::npos) {
        throw;
      }
    }
    const std::string encoding = textEncodingOf(file, file.string());
    if (!attached_.empty()) {
      throw EngineError(kErrSql, {{"Table " + tableName + " stores its text as " + encoding +
                                       ", unlike the other tables of this query: a query reads tables of one "
                                       "text encoding only.",
                                   file.string()}});
    }
    connect(encoding);
  }
  attached_.push_back(tableName);
  schemas_.push_back({tableName, file.string()});
}

void SqliteQuery::reattach(const std::string& schemaName) {
  statement_ = Statement();
  const Statement detach(connection_.get(), "DETACH " + quoteIdentifier(schemaName), context_);
  StatementRun(detach, context_).step();
  auto at = std::find(attached_.begin(), attached_.end(), schemaName);
  if (at != attached_.end()) {
    schemas_.erase(schemas_.begin() + (at - attached_.begin()));
    attached_.erase(at);
  }
  fields_.reset();
  prepare();
}

bool SqliteQuery::compareStringsAsNumbers(const std::string& tableName) {
  const std::string schema = quoteIdentifier(tableName);
  // Read first: a change of the columns meanwhile then shows as a newer version.
  const std::int64_t version = schemaVersion(tableName);
  std::vector<std::string> columns;
  bool anyString = false;
  {
    const Statement info(connection_.get(), "SELECT name, type FROM pragma_table_xinfo(?1, ?1) WHERE hidden <> 1",
                         context_);
    StatementRun run(info, context_);
    run.bind(1, Value{tableName});
    while (run.step()) {
      const std::string name = std::get<std::string>(run.column(0));
      const Value type = run.column(1);
      const FieldKind kind = fieldDefFromDeclaration(name, isNull(type) ? "" : std::get<std::string>(type)).kind;
      const bool isString = fieldKindInfo(kind).comparison == Comparison::NumbersInText;
      anyString = anyString || isString;
      if (isString) {
        viewedTypes_.emplace_back(name, isNull(type) ? "" : std::get<std::string>(type));
      }
      columns.push_back(quoteIdentifier(name) + (isString ? " COLLATE NUMERIC_TEXT AS " + quoteIdentifier(name) : ""));
    }
  }
  std::string list;
  for (const std::string& c : columns) {
    list += (list.empty() ? "" : ", ") + c;
  }
  columnLists_.push_back({tableName, list, version});
  if (!anyString) {
    return false;
  }
  connection_.exec(("CREATE TEMP VIEW " + schema + " AS SELECT " + list + " FROM " + schema + "." + schema).c_str(),
                   context_);
  views_.emplace_back(tableName, version);
  return true;
}

std::int64_t SqliteQuery::schemaVersion(const std::string& tableName) const {
  const Statement version(connection_.get(), "PRAGMA " + quoteIdentifier(tableName) + ".schema_version", context_);
  StatementRun run(version, context_);
  run.step();
  return run.columnInt(0);
}

void SqliteQuery::followViewedTables() {
  const bool changed = std::any_of(views_.begin(), views_.end(),
                                   [this](const auto& view) { return schemaVersion(view.first) != view.second; });
  if (changed) {
    rebuildStatement();
  }
}

void SqliteQuery::rebuildStatement() {
  rebuildViews();
  statement_ = Statement(connection_.get(), sql_, context_);
  fields_ = nullptr;
  setUpRowAnswer();
}

bool SqliteQuery::rebuildViews() {
  for (const auto& view : views_) {
    connection_.exec(("DROP VIEW IF EXISTS temp." + quoteIdentifier(view.first)).c_str(), context_);
  }
  views_.clear();
  viewedTypes_.clear();
  columnLists_.clear();
  bool viewed = false;
  for (const std::string& table : attached_) {
    viewed = compareStringsAsNumbers(table) || viewed;
  }
  return viewed;
}

const std::shared_ptr<const std::vector<FieldDef>>& SqliteQuery::fieldDefs() {
  sqlite3_stmt* stmt = statement_.get();
  const int prepareCount = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (fields_ != nullptr && prepareCount == fieldsPrepareCount_) {
    return fields_;
  }
  const int count = sqlite3_column_count(stmt);
  auto defs = std::make_shared<std::vector<FieldDef>>();
  defs->reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    const char* declared = sqlite3_column_decltype(stmt, i);
    std::string type = declared != nullptr ? declared : "";
    if (declared == nullptr && name != nullptr) {
      for (const auto& [column, viewedType] : viewedTypes_) {
        if (equalsIgnoringCase(column, name)) {
          type = viewedType;
        }
      }
    }
    defs->push_back(fieldDefFromDeclaration(name != nullptr ? name : "", type));
  }
  fields_ = std::move(defs);
  fieldsPrepareCount_ = prepareCount;
  return fields_;
}

std::unique_ptr<Cursor> SqliteQuery::open() {
  if (!statement_) {
    prepare();  // a file attached again went missing on an earlier run
  }
  if (sqlite3_column_count(statement_.get()) == 0) {
    throw EngineError(kErrSql, "The SQL statement returns no result set.", context_);
  }
  ++counts_.executions;
  if (memoable_) {
    std::string replaced;
    switch (memo_.check(connection_.get(), schemas_, &replaced)) {
      case QueryResultMemo::Check::Unchanged:
        return std::make_unique<RowCursor>(fields_, *memo_.result());
      case QueryResultMemo::Check::FileReplaced:
        reattach(replaced);
        break;
      case QueryResultMemo::Check::Changed:
        if (rowAnswer_ && fields_ && followOwnWrites()) {
          ++counts_.ownWriteUpdates;
          return std::make_unique<RowCursor>(fields_, *memo_.result());
        }
        break;
    }
    // Read before the run: a change that lands meanwhile shows as a moved version next time.
    memo_.capture(connection_.get(), schemas_);
  }
  ++counts_.statementRuns;
  followViewedTables();
  StatementRun run(statement_, context_);
  std::optional<Row> row;
  if (run.step()) {
    const int count = sqlite3_column_count(statement_.get());
    row.emplace();
    row->reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      row->push_back(run.column(i));
    }
  }
  // Read after the step: a schema change elsewhere may have re-prepared the statement.
  const auto& fields = fieldDefs();
  if (memoable_) {
    memo_.remember(row);
  }
  return std::make_unique<RowCursor>(fields, std::move(row));
}

void SqliteQuery::execute() {
  ++counts_.executions;
  ++counts_.statementRuns;
  memo_.forget();  // the statement may change what the connection sees
  followViewedTables();
  StatementRun run(statement_, context_);
  while (run.step()) {
  }
}

}  // namespace engine
