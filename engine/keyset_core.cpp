/*
 * KeysetCursor turns its raw reads (readFirst, readLast, readAfter, readBefore) into the ascending
 * pages that Cursor promises. When numbers() is false, records keep recNo 0. Otherwise each page
 * takes its numbers from what has been counted and also feeds the count, since a short page shows
 * where the table ends. keyBytes flattens a key into one string.
 */
#include "engine/keyset_core.h"

#include <algorithm>

namespace engine {

std::vector<Record> KeysetCursor::first(int n) {
  if (n <= 0) {
    return {};
  }
  std::vector<Record> rows = readFirst(n);
  if (!numbers()) {
    return rows;
  }
  if (static_cast<int>(rows.size()) < n) {
    // Asked for 10 and given 7, the table holds exactly 7 records.
    countedAll(static_cast<std::int64_t>(rows.size()));  // they are all there is
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].recNo = static_cast<std::int64_t>(i) + 1;
  }
  return rows;
}

std::vector<Record> KeysetCursor::last(int n) {
  if (n <= 0) {
    return {};
  }
  std::vector<Record> rows = readLast(n);
  // Reversed into the ascending order that last() promises.
  std::reverse(rows.begin(), rows.end());
  if (!numbers()) {
    return rows;
  }
  const auto got = static_cast<std::int64_t>(rows.size());
  // A short page is the whole table; a full page proves at least that many records.
  if (got < n) {
    countedAll(got);
  } else {
    countedAtLeast(got);
  }
  if (counted()) {
    // With a count of 100 and 5 rows, the rows take numbers 96 to 100; max keeps the first number
    // at 1 or above when the count is below the rows read.
    const std::int64_t total = std::max(count(), got);
    for (size_t i = 0; i < rows.size(); ++i) {
      rows[i].recNo = total - got + 1 + static_cast<std::int64_t>(i);
    }
  }
  return rows;
}

std::vector<Record> KeysetCursor::after(const Record& anchor, int n) {
  if (n <= 0) {
    return {};
  }
  std::vector<Record> rows = readAfter(anchor.key, n);
  // Numbered from the anchor's number, or from its place once the records are numbered.
  if (!numbers() || (anchor.recNo <= 0 && !counted())) {
    return rows;
  }
  // Without a number on the anchor, recordsBefore stands in for the anchor's own number.
  const std::int64_t base = anchor.recNo > 0 ? anchor.recNo : recordsBefore(anchor.key, true);
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].recNo = base + 1 + static_cast<std::int64_t>(i);
  }
  return rows;
}

std::vector<Record> KeysetCursor::before(const Record& anchor, int n) {
  if (n <= 0) {
    return {};
  }
  std::vector<Record> rows = readBefore(anchor.key, n);
  std::reverse(rows.begin(), rows.end());
  const auto got = static_cast<std::int64_t>(rows.size());
  // Fewer rows than asked for means they start the table, whatever the anchor's number says.
  if (!numbers() || (got == n && anchor.recNo <= 0 && !counted())) {
    return rows;
  }
  std::int64_t top = got;
  if (got == n) {
    // A full page ends just before the anchor: an anchor at 50 with n of 10 gives numbers 40 to
    // 49; a short page keeps top at got and numbers 1 to got.
    top = anchor.recNo > 0 ? anchor.recNo - 1 : recordsBefore(anchor.key, false);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].recNo = top - got + 1 + static_cast<std::int64_t>(i);
  }
  return rows;
}

// Each value becomes its variant index byte, then its raw bytes in the machine's byte order;
// strings and byte arrays carry an 8-byte length first, so a value's end is always known.
std::string keyBytes(const RecordKey& key) {
  std::string out;
  auto append = [&out](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  for (const Value& v : key) {
    out += static_cast<char>(v.index());
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      append(i, sizeof *i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      append(d, sizeof *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      const std::uint64_t n = s->size();
      append(&n, sizeof n);
      out += *s;
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      const std::uint64_t n = b->data.size();
      append(&n, sizeof n);
      append(b->data.data(), b->data.size());
    }
  }
  return out;
}

}  // namespace engine
