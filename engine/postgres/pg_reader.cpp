/*
 * Reads a table for find and full scans over a private libpq connection built from the session's
 * parameters. openPgReader connects, drops notices and calls open. open resolves the table through
 * kFindTableSql, reads its primary key columns, and reads the column shape from a LIMIT 0 select.
 * find and forEachRow build their SQL from those quoted names. Rows are ordered by the primary
 * key, or by ctid when there is none. find's seek from the previous hit uses that same order.
 * interrupt may come from another thread: it sets an atomic flag and cancels the query in flight
 * on the server.
 */
#include "engine/postgres/pg_reader.h"

#include <libpq-fe.h>

#include <mutex>

#include "engine/engine_error.h"
#include "engine/field_kinds.h"
#include "engine/postgres/pg_find_table.h"
#include "engine/postgres/pg_table.h"
#include "engine/postgres/pg_values.h"
#include "engine/text_util.h"

namespace engine {
namespace {

// The primary key's columns in key order.
constexpr const char* kPrimaryKey = R"(
SELECT a.attname FROM pg_index i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, n)
  JOIN pg_attribute a ON a.attnum = k.attnum
WHERE i.indrelid = $1::oid AND a.attrelid = $1::oid AND i.indisprimary ORDER BY k.n)";

// Owns a PGresult and frees it with PQclear at scope end; a null pointer is allowed, since the
// deleter runs only for a non-null one.
class Result {
 public:
  explicit Result(PGresult* r = nullptr) : r_(r) {}
  PGresult* get() const { return r_.get(); }

 private:
  struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
  };
  std::unique_ptr<PGresult, Clear> r_;
};

// Strips the trailing newlines and spaces that libpq puts at the end of its messages.
std::string withoutNewline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

class PgReader final : public TableReader {
 public:
  PgReader(PGconn* conn, std::string context) : conn_(conn), context_(std::move(context)) {
    // The cancel object is made once for the connection, so that interrupt and forEachRow can
    // cancel a running query without building a new one.
    cancel_ = PQgetCancel(conn_);
  }
  ~PgReader() override {
    PQfreeCancel(cancel_);
    PQfinish(conn_);
  }

  void open(const std::string& tableName) {
    exec("SET statement_timeout = 0", {});  // a pass is stopped by the user, not by a clock
    Result found = exec(kFindTableSql, {Value{serverTableName(tableName)}});
    if (PQntuples(found.get()) == 0) {
      throw EngineError(kErrNoSuchTable, "Table does not exist: " + serverTableName(tableName), context_);
    }
    // The oid goes to kPrimaryKey as text, which that statement casts with $1::oid.
    const Value oid = std::string(PQgetvalue(found.get(), 0, 0));
    // Schema and table are quoted separately, so mixed case or odd characters in either survive.
    qualified_ = quoteIdentifier(PQgetvalue(found.get(), 0, 1)) + "." + quoteIdentifier(PQgetvalue(found.get(), 0, 2));
    Result key = exec(kPrimaryKey, {oid});
    for (int i = 0; i < PQntuples(key.get()); ++i) {
      keyColumns_.push_back(quoteIdentifier(PQgetvalue(key.get(), i, 0)));
    }
    // With no primary key, ctid stands in as the one key column, both for ordering and for
    // seeking.
    byCtid_ = keyColumns_.empty();
    // LIMIT 0 gives no rows, but its result still describes each column's name, type and modifier.
    Result shape = exec("SELECT * FROM " + qualified_ + " LIMIT 0", {});
    for (int i = 0; i < PQnfields(shape.get()); ++i) {
      types_.push_back(PQftype(shape.get(), i));
      fields_.push_back(pgFieldDef(PQfname(shape.get(), i), types_.back(), PQfmod(shape.get(), i)));
      names_.push_back(quoteIdentifier(fields_.back().name));
    }
    // forEachRow fills these slots again for every row, so the Row its callback receives is
    // overwritten by the next one.
    slots_.resize(fields_.size());
  }

  const std::vector<FieldDef>& fields() const override { return fields_; }

  std::optional<FindHit> find(const FindRequest& request) override {
    visited_.store(0, std::memory_order_relaxed);
    // Parameter $1 is the search text, and every match term uses it.
    std::vector<Value> params{Value{request.text}};
    std::vector<std::string> terms;
    for (int c : request.columns) {
      if (auto term = matchTerm(request, c)) {
        terms.push_back(*term);
      }
    }
    // With no searchable column the condition is (false), so nothing is found rather than every
    // row; terms a and b give (a OR b).
    std::string where = "(" + (terms.empty() ? std::string("false") : joined(terms, " OR ")) + ")";
    // A starting key continues past the previous hit: after it going forward, before it going
    // back. Its values become parameters $2 onward.
    if (request.from) {
      where += " AND " + keyCondition(request.forward ? ">" : "<", static_cast<int>(params.size()) + 1);
      params.insert(params.end(), request.from->begin(), request.from->end());
    }
    // The key columns lead the select list, so the hit's key is read from the first columns and
    // its values from the rest.
    const std::string keys = byCtid_ ? "ctid::text" : joined(keyColumns_, ", ");
    // A backward search orders descending, so LIMIT 1 gives the nearest match before the start.
    const std::string sql = "SELECT " + keys + ", " + joined(names_, ", ") + " FROM " + qualified_ + " WHERE " +
                            where + " ORDER BY " + orderBy(!request.forward) + " LIMIT 1";
    Result r = exec(sql, params);
    if (PQntuples(r.get()) == 0) {
      return std::nullopt;
    }
    FindHit hit;
    // A ctid key is one text column; each key value is decoded by its result column's own type.
    const int keySize = byCtid_ ? 1 : static_cast<int>(keyColumns_.size());
    for (int i = 0; i < keySize; ++i) {
      hit.key.push_back(valueAt(r.get(), i, PQftype(r.get(), i)));
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
      hit.values.push_back(valueAt(r.get(), keySize + static_cast<int>(i), types_[i]));
    }
    return hit;
  }

  void forEachRow(const std::function<bool(const Row&)>& row) override {
    visited_.store(0, std::memory_order_relaxed);
    checkStopped();
    // One query reads the whole table in key order, in single-row mode, so rows arrive one at a
    // time instead of the whole result being held in memory.
    const std::string sql = "SELECT " + joined(names_, ", ") + " FROM " + qualified_ + " ORDER BY " + orderBy(false);
    // Single-row mode has to be set right after PQsendQuery, before any result is read.
    if (PQsendQuery(conn_, sql.c_str()) == 0 || PQsetSingleRowMode(conn_) == 0) {
      throw EngineError(kErrSql, withoutNewline(PQerrorMessage(conn_)), context_);
    }
    std::int64_t count = 0;
    bool wanted = true;
    std::optional<EngineError> failure;
    // Results are read until PQgetResult gives null, even once the callback has stopped or an
    // error has come. The connection takes no new command until the query's results are drained.
    for (;;) {
      Result r(PQgetResult(conn_));
      if (r.get() == nullptr) {
        break;
      }
      const ExecStatusType status = PQresultStatus(r.get());
      // Rows that arrive after the callback returned false, or after an error, are read and
      // dropped.
      if (status == PGRES_SINGLE_TUPLE && wanted && !failure) {
        for (size_t i = 0; i < fields_.size(); ++i) {
          slots_[i] = valueAt(r.get(), static_cast<int>(i), types_[i]);
        }
        visited_.store(++count, std::memory_order_relaxed);
        if (!row(slots_)) {
          wanted = false;
          // The cancel makes the server stop sending rows. The error it causes comes back as
          // PGRES_FATAL_ERROR and is ignored, because `wanted` is now false.
          PQcancel(cancel_, errbuf_, sizeof errbuf_);  // the rest is not read
        }
      } else if (status == PGRES_FATAL_ERROR && wanted && !failure) {
        // Only the first error is kept; error() turns it into kErrInterrupted when interrupt has
        // set the stop flag.
        failure = error(r.get());
      }
    }
    if (failure) {
      throw *failure;
    }
  }

  // Runs on another thread while a pass runs. The flag makes later exec and forEachRow calls throw
  // kErrInterrupted, and PQcancel stops the query in flight. The mutex keeps interrupt calls from
  // using cancel_ at the same time.
  void interrupt() override {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    stop_.store(true, std::memory_order_relaxed);
    char buf[256];
    PQcancel(cancel_, buf, sizeof buf);
  }
  // Until this is called, every exec and forEachRow after an interrupt throws.
  void clearInterrupt() override { stop_.store(false, std::memory_order_relaxed); }

 private:
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  void checkStopped() const {
    if (stopped()) {
      throw EngineError(kErrInterrupted, "The search was stopped.", context_);
    }
  }

  // A query ended by interrupt reports the stop rather than the server's cancellation text.
  // Otherwise the server's primary message is used, or libpq's connection message when there is no
  // result.
  EngineError error(PGresult* r) const {
    if (stopped()) {
      return EngineError(kErrInterrupted, "The search was stopped.", context_);
    }
    const char* primary = r != nullptr ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return EngineError(kErrSql, primary != nullptr ? primary : withoutNewline(PQerrorMessage(conn_)), context_);
  }

  // A null result counts as failure, and so does any status other than rows returned or command
  // done; both throw through error().
  Result exec(const std::string& sql, const std::vector<Value>& values) {
    checkStopped();
    const PgParams p(values);
    // Result format 0 asks for text results, which pgValue decodes from the column type and
    // length.
    Result r(PQexecParams(conn_, sql.c_str(), p.count(), p.types(), p.values(), p.lengths(), p.formats(), 0));
    const ExecStatusType status = r.get() != nullptr ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      throw error(r.get());
    }
    return r;
  }

  // Always reads row 0: find's result has at most one row because of LIMIT 1, and each
  // single-row-mode result has exactly one.
  Value valueAt(PGresult* r, int column, Oid type) const {
    if (PQgetisnull(r, 0, column)) {
      return std::monostate{};
    }
    return pgValue(type, PQgetvalue(r, 0, column), PQgetlength(r, 0, column));
  }

  // E.g. key columns "a" and "b", descending, give "a" DESC, "b" DESC.
  std::string orderBy(bool descending) const {
    if (byCtid_) {
      return descending ? "ctid DESC" : "ctid";
    }
    std::vector<std::string> terms = keyColumns_;
    for (std::string& t : terms) {
      t += descending ? " DESC" : "";
    }
    return joined(terms, ", ");
  }

  // A row-value comparison follows the same order as orderBy; two key columns starting at
  // parameter 2 give ("a", "b") > ($2, $3).
  std::string keyCondition(const char* op, int firstParam) const {
    if (byCtid_) {
      // The ctid arrives as text and is cast to tid, the same form find returns as the key with
      // ctid::text.
      return "ctid " + std::string(op) + " $" + std::to_string(firstParam) + "::tid";
    }
    std::vector<std::string> params;
    for (size_t i = 0; i < keyColumns_.size(); ++i) {
      params.push_back("$" + std::to_string(firstParam + static_cast<int>(i)));
    }
    return "(" + joined(keyColumns_, ", ") + ") " + op + " (" + joined(params, ", ") + ")";
  }

  // The server's lower case (in matchTerm) is ICU's root locale: Unicode's rules whatever the
  // database's locale, as the client folds.
  // The field's display text as SQL; none for kinds that show no text.
  std::optional<std::string> displayText(int column, char separator) const {
    const std::string& name = names_.at(column);
    switch (fieldKindInfo(fields_.at(column).kind).valueClass) {
      case ValueClass::Logical:
        // Booleans are matched against the words True and False, not the server's own text for
        // them.
        return "CASE WHEN " + name + " THEN 'True' ELSE 'False' END";
      case ValueClass::Binary:
        // Binary columns take no part in a find.
        return std::nullopt;
      case ValueClass::RealNumber:
        // The user's decimal comma, the one other separator a locale gives.
        return separator == ',' ? "replace(" + name + "::text, '.', ',')" : name + "::text";
      default:
        return name + "::text";
    }
  }

  std::optional<std::string> matchTerm(const FindRequest& request, int column) const {
    std::optional<std::string> text = displayText(column, request.decimalSeparator);
    if (!text) {
      return std::nullopt;
    }
    // Without matchCase, only the field is lowered, under the ICU root collation. $1 is compared
    // exactly as sent.
    const std::string subject = request.matchCase ? *text : "lower((" + *text + ") COLLATE \"und-x-icu\")";
    switch (request.part) {
      case MatchPart::WholeField:
        return subject + " = $1::text";
      case MatchPart::StartOfField:
        return "starts_with(" + subject + ", $1::text)";
      // E.g. AnyPart on column "n" gives strpos(lower(("n"::text) COLLATE "und-x-icu"), $1::text)
      // > 0.
      case MatchPart::AnyPart:
      default:
        return "strpos(" + subject + ", $1::text) > 0";
    }
  }

  PGconn* conn_;
  PGcancel* cancel_ = nullptr;
  std::mutex cancelMutex_;
  char errbuf_[256] = {};
  std::string context_;
  std::string qualified_;
  std::vector<std::string> keyColumns_;
  bool byCtid_ = false;
  std::vector<FieldDef> fields_;
  std::vector<Oid> types_;
  std::vector<std::string> names_;
  Row slots_;
  // interrupt sets it on another thread and the reading thread checks it, hence the atomic.
  std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<TableReader> openPgReader(const ReaderSource& source) {
  // libpq takes parallel arrays of keywords and values ended by null entries; the pointers stay
  // valid because `source` outlives the call.
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : source.parameters) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // An expand_dbname of 0 takes a dbname value literally instead of parsing it as a connection
  // string.
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
  // PQstatus of a null connection is CONNECTION_BAD, so this branch also covers the out-of-memory
  // null.
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string reason = conn != nullptr ? withoutNewline(PQerrorMessage(conn)) : "out of memory";
    PQfinish(conn);
    throw EngineError(kErrConnect, reason, source.context);
  }
  // Notices are dropped instead of going to libpq's default printer.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  auto reader = std::make_unique<PgReader>(conn, source.context);
  // If open throws, the reader is destroyed, which frees the cancel object and closes the
  // connection.
  reader->open(source.tableName);
  return reader;
}

}  // namespace engine
