#include "engine/query_statement.h"

#include <algorithm>
#include <optional>

#include "engine/database.h"
#include "engine/engine_error.h"
#include "engine/paths.h"
#include "engine/postgres/pg_query.h"
#include "engine/row_cursor.h"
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

QueryStatement::QueryStatement(const Database& database, std::string sql)
    : folder_(database.folder()), context_(database.folder().string()), sql_(std::move(sql)) {
  if (database.server()) {
    server_ = std::make_unique<PgQuery>(database.server(), sql_);
    return;
  }
  connect("UTF-8");
  prepare();
}

// A fresh in-memory main database; its text encoding must be that of the files attached to it.
void QueryStatement::connect(const std::string& encoding) {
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
}

QueryStatement::~QueryStatement() = default;

// Prepares the text as given; each table SQLite does not know is attached from the folder
// and the text prepared again, until it prepares or a name has no file.
void QueryStatement::prepare() {
  deterministic_ = 1;
  memo_.forget();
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
  if (!statement_) {
    throw EngineError(kErrSql, "The SQL statement is empty.", context_);
  }
  memoable_ = sqlite3_stmt_readonly(statement_.get()) != 0 && deterministic_ != 0;
}

// The first table attached sets the text encoding of the query's connection; a later table
// stored in another encoding cannot be read beside it and is refused.
void QueryStatement::attach(const std::string& tableName, const fs::path& file) {
  const Value fileName = file.string();
  for (int attempt = 0;; ++attempt) {
    try {
      const Statement attach(connection_.get(), "ATTACH ? AS " + quoteIdentifier(tableName), context_);
      StatementRun run(attach, context_);
      run.bind(1, fileName);
      run.step();
      break;
    } catch (const EngineError&) {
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

void QueryStatement::reattach(const std::string& schemaName) {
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

const std::shared_ptr<const std::vector<FieldDef>>& QueryStatement::fieldDefs() {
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
    defs->push_back(fieldDefFromDeclaration(name != nullptr ? name : "", declared != nullptr ? declared : ""));
  }
  fields_ = std::move(defs);
  fieldsPrepareCount_ = prepareCount;
  return fields_;
}

std::unique_ptr<Cursor> QueryStatement::open() {
  if (server_) {
    ++executions_;
    ++statementRuns_;  // the server runs it every time
    return server_->open();
  }
  if (!statement_) {
    prepare();  // a file attached again went missing on an earlier run
  }
  if (sqlite3_column_count(statement_.get()) == 0) {
    throw EngineError(kErrSql, "The SQL statement returns no result set.", context_);
  }
  ++executions_;
  if (memoable_) {
    std::string replaced;
    switch (memo_.check(connection_.get(), schemas_, &replaced)) {
      case QueryResultMemo::Check::Unchanged:
        return std::make_unique<RowCursor>(fields_, *memo_.result());
      case QueryResultMemo::Check::FileReplaced:
        reattach(replaced);
        break;
      case QueryResultMemo::Check::Changed:
        break;
    }
    // Read before the run: a change that lands meanwhile shows as a moved version next time.
    memo_.capture(connection_.get(), schemas_);
  }
  ++statementRuns_;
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

void QueryStatement::execute() {
  ++executions_;
  if (server_) {
    ++statementRuns_;
    server_->execute();
    return;
  }
  ++statementRuns_;
  memo_.forget();  // the statement may change what the connection sees
  StatementRun run(statement_, context_);
  while (run.step()) {
  }
}

}  // namespace engine
