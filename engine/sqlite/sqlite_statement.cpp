#include "engine/sqlite/sqlite_statement.h"

#include <algorithm>
#include <cassert>
#include <string_view>

#include "engine/text_util.h"

namespace engine {

EngineError sqliteError(sqlite3* db, int rc, const std::string& context) {
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const std::string detail = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // A sentence the user understands, with the table or file concerned, then SQLite's own text.
  auto error = [&](ErrorCode engineCode, const char* message) {
    return EngineError(engineCode, {{message, context}, {detail, {}}});
  };
  switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_ROWID:
      return error(kErrKeyViolation, "Key violation.");
    case SQLITE_CONSTRAINT_NOTNULL:
      return error(kErrRequired, "A field that requires a value is empty.");
    case SQLITE_READONLY_DBMOVED:
      return EngineError(kErrTableMissing,
                         {{"The table's file was deleted or replaced since the table was opened.", context},
                          {"Nothing was written. Open the table again to work with the file now there.", {}}});
    default:
      break;
  }
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
      return error(kErrConstraint, "The record breaks a rule of the table.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return error(kErrTableBusy, kTextTableBusy);
    case SQLITE_READONLY:
      return error(kErrReadOnly, "The table cannot be written.");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return error(kErrNotADatabase, "The table's file is not a database or is damaged.");
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return error(kErrIo, "The table's file cannot be read or written.");
    default:
      return error(kErrSql, "The database engine could not carry out the request.");
  }
}

void Connection::exec(const char* sql, const std::string& context) const {
  const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    throw sqliteError(db_.get(), rc, context);
  }
}

namespace {

bool damaged(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE: "read-only" to SQLite, but never run twice.
bool controlsTransaction(sqlite3_stmt* stmt) {
  std::string_view sql = sqlite3_sql(stmt) != nullptr ? sqlite3_sql(stmt) : "";
  sql.remove_prefix(std::min(sql.find_first_not_of(" \t\n"), sql.size()));
  for (std::string_view word : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
    if (sql.size() >= word.size() && equalsIgnoringCase(sql.substr(0, word.size()), word)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A prepare reads the schema from the file: one that finds it damaged is tried once more, as a
// read is (see step()).
Statement::Statement(sqlite3* db, const std::string& sql, const std::string& context) {
  sqlite3_stmt* stmt = nullptr;
  auto prepare = [&] {
    return sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                              nullptr);
  };
  int rc = prepare();
  if (damaged(rc)) {
    sqlite3_db_release_memory(db);
    rc = prepare();
  }
  stmt_.reset(stmt);
  if (rc != SQLITE_OK) {
    throw sqliteError(db, rc, context);
  }
}

StatementRun::StatementRun(const Statement& statement, const std::string& context)
    : stmt_(statement.get()), context_(context) {
  assert(stmt_ != nullptr);
}

StatementRun::~StatementRun() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int StatementRun::bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (const auto* b = std::get_if<Bytes>(&value)) {
    // An empty blob bound from a null pointer would read as NULL.
    rc = b->data.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob64(stmt_, index, b->data.data(), b->data.size(), SQLITE_TRANSIENT);
  } else {
    rc = sqlite3_bind_null(stmt_, index);
  }
  if (rc != SQLITE_OK) {
    throw sqliteError(sqlite3_db_handle(stmt_), rc, context_);
  }
  return index + 1;
}

int StatementRun::bind(int index, const std::vector<Value>& values) {
  for (const Value& v : values) {
    index = bind(index, v);
  }
  return index;
}

// A read (a statement that writes nothing) that finds the file damaged is tried once more:
// an I/O error that has passed (a page read short, say) can look like damage, and only damage
// that stays is reported as such. A read that broke off after its first rows cannot be tried
// again here: it is reported as unreadable, and a next read tells.
bool StatementRun::step() {
  int rc = sqlite3_step(stmt_);
  if (damaged(rc) && sqlite3_stmt_readonly(stmt_) != 0 && !controlsTransaction(stmt_)) {
    if (stepped_) {
      sqlite3_reset(stmt_);
      sqlite3_db_release_memory(sqlite3_db_handle(stmt_));  // the next read reads the file again
      throw EngineError(kErrIo, {{"The table's file cannot be read or written.", context_},
                                 {"A read broke off; try again.", {}}});
    }
    sqlite3_reset(stmt_);
    sqlite3_db_release_memory(sqlite3_db_handle(stmt_));  // the page read wrong may be cached
    rc = sqlite3_step(stmt_);
  }
  stepped_ = true;
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  throw sqliteError(sqlite3_db_handle(stmt_), rc, context_);
}

Value StatementRun::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt_, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
      return Bytes{std::vector<unsigned char>(data, data + sqlite3_column_bytes(stmt_, i))};
    }
    default:
      return std::monostate{};
  }
}

}  // namespace engine
