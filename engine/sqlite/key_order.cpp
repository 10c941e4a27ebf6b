/*
 * Compares record keys column by column in SQLite's order: storage class first, integers and reals
 * by exact value, blobs by bytes, text by bytes under BINARY on a UTF-8 database, otherwise by
 * SQLite through one cached statement per collation.
 */
#include "engine/sqlite/key_order.h"

#include <cmath>
#include <cstring>

#include "engine/text_util.h"

namespace engine {

namespace {

// SQLite's order of storage classes.
int classOf(const Value& v) {
  // Integers and reals share a class, so they compare by value, not by type.
  switch (v.index()) {
    case 0:
      return 0;  // NULL
    case 1:
    case 2:
      return 1;  // numbers
    case 3:
      return 2;  // text
    default:
      return 3;  // blob
  }
}

template <typename T>
int sign(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// An integer against a real, exactly, as SQLite does (no rounding of large integers).
int compareIntReal(std::int64_t i, double r) {
  // A NaN sorts below every integer.
  if (std::isnan(r)) {
    return 1;
  }
  // Reals beyond the int64 range lie past every integer: below -2^63 the integer is greater, from
  // 2^63 up it is less.
  if (r < -9223372036854775808.0) {
    return 1;
  }
  if (r >= 9223372036854775808.0) {
    return -1;
  }
  // Integer parts decide first; going through double would round integers such as 2^53 + 1.
  const auto truncated = static_cast<std::int64_t>(r);
  if (i != truncated) {
    return sign(i, truncated);
  }
  // Equal integer parts leave the fraction: 3 against 3.5 gives -1, -3 against -3.5 gives 1.
  return sign(static_cast<double>(0), r - static_cast<double>(truncated));
}

// memcmp over the shared prefix, then the shorter first: ab before abc.
int compareBytes(const void* a, size_t na, const void* b, size_t nb) {
  const int c = std::memcmp(a, b, std::min(na, nb));
  return c != 0 ? (c < 0 ? -1 : 1) : sign(na, nb);
}

}  // namespace

KeyOrder::KeyOrder(sqlite3* db, const TableSchema& schema) : db_(db) {
  const Statement encodingOf(db, "PRAGMA encoding", context_);
  StatementRun run(encodingOf, context_);
  if (run.step()) {
    const Value encoding = run.column(0);
    utf8_ = std::holds_alternative<std::string>(encoding) && std::get<std::string>(encoding) == "UTF-8";
  }
  for (int field : schema.keyFields) {
    const char* collation = nullptr;
    sqlite3_table_column_metadata(db, "main", schema.name.c_str(), schema.fields[field].name.c_str(), nullptr,
                                  &collation, nullptr, nullptr, nullptr);
    // Upper-cased so a declared binary matches BINARY; no declared collation gives BINARY.
    collations_.push_back(collation != nullptr ? toUpperAscii(collation) : "BINARY");
  }
}

int KeyOrder::compare(const RecordKey& a, const RecordKey& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (const int c = compareValues(a[i], b[i], i); c != 0) {
      return c;
    }
  }
  // When one key is a prefix of the other, the shorter sorts first.
  return sign(a.size(), b.size());
}

int KeyOrder::compareValues(const Value& a, const Value& b, size_t column) const {
  const int ca = classOf(a);
  const int cb = classOf(b);
  if (ca != cb) {
    return sign(ca, cb);
  }
  switch (a.index()) {
    case 0:
      return 0;
    case 1:
      if (b.index() == 1) {
        return sign(std::get<std::int64_t>(a), std::get<std::int64_t>(b));
      }
      return compareIntReal(std::get<std::int64_t>(a), std::get<double>(b));
    case 2:
      if (b.index() == 2) {
        return sign(std::get<double>(a), std::get<double>(b));
      }
      // A real against an integer reuses compareIntReal with sides swapped and the sign flipped.
      return -compareIntReal(std::get<std::int64_t>(b), std::get<double>(a));
    case 3:
      return compareTexts(std::get<std::string>(a), std::get<std::string>(b), column);
    default: {
      const auto& x = std::get<Bytes>(a).data;
      const auto& y = std::get<Bytes>(b).data;
      return compareBytes(x.data(), x.size(), y.data(), y.size());
    }
  }
}

int KeyOrder::compareTexts(const std::string& a, const std::string& b, size_t column) const {
  const std::string& collation = column < collations_.size() ? collations_[column] : std::string("BINARY");
  if (collation == "BINARY" && utf8_) {
    return compareBytes(a.data(), a.size(), b.data(), b.size());
  }
  // Any other collation, or text held in UTF-16, is compared by SQLite itself.
  auto it = textCompare_.find(collation);
  // Prepared once per collation; textCompare_ is mutable because compare is const.
  if (it == textCompare_.end()) {
    const std::string sql = "SELECT CASE WHEN ?1 < ?2 COLLATE " + quoteIdentifier(collation) +
                            " THEN -1 WHEN ?1 = ?2 COLLATE " + quoteIdentifier(collation) + " THEN 0 ELSE 1 END";
    it = textCompare_.emplace(collation, Statement(db_, sql, context_)).first;
  }
  StatementRun run(it->second, context_);
  run.bind(1, Value{a});
  run.bind(2, Value{b});
  run.step();
  return static_cast<int>(run.columnInt(0));
}

}  // namespace engine
