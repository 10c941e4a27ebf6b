#include "engine/postgres/pg_table.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "engine/engine_error.h"
#include "engine/keyset_core.h"
#include "engine/postgres/pg_find_table.h"
#include "engine/postgres/pg_values.h"
#include "engine/text_util.h"

namespace engine {
namespace {

// Up to this many records a table is counted when it is opened or refreshed (its count is cheap
// and stays so); a larger one is counted in idle-time slices of kSliceRecords records, each one
// statement on its own snapshot, which takes no lock that blocks writers.
constexpr std::int64_t kNumberedLimit = 10000;
constexpr std::int64_t kSliceRecords = 20000;

struct Column {
  FieldDef def;
  Oid type = 0;
  bool writable = true;     // false for generated and always-identity columns
  bool hasDefault = false;  // a default (or a sequence) applies when the column is left out
  int attnum = 0;
};

struct TableInfo {
  std::int64_t oid = 0;
  std::string qualified;  // "schema"."name", quoted
  std::string context;    // for messages
  std::vector<Column> columns;
  std::vector<int> keyFields;  // field indexes of the primary key, in key order
  bool writable = false;
  std::string readOnlyReason;
};

// A key's values as one text, each value tagged with its kind, to tell keys apart.
std::string keyText(const RecordKey& key) {
  std::string out;
  for (const Value& v : key) {
    out += static_cast<char>('0' + v.index());
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      out += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
      out += std::to_string(*d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      out += std::to_string(s->size()) + ':' + *s;
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      out += std::to_string(b->data.size()) + ':' + std::string(b->data.begin(), b->data.end());
    }
  }
  return out;
}

// The limit's parameter after a key of that many columns.
std::string limitParam(size_t keySize) { return " LIMIT $" + std::to_string(keySize + 1); }

class PgTable final : public KeysetCursor {
 public:
  PgTable(std::shared_ptr<PgSession> session, TableInfo info, bool readOnly);
  ~PgTable() override { session_->unlockAll(this); }

  const std::vector<FieldDef>& fields() const override { return fields_; }
  bool canModify() const override { return !readOnly_; }
  bool numbersRecords() const override { return numbered_; }
  std::int64_t recordCount() override { return numbered_ ? count_ : -1; }
  std::int64_t recNoOf(const RecordKey& key) override { return numberOf(key); }
  bool backgroundSlice() override;
  bool takeNumberingCorrected() override { return std::exchange(corrected_, false); }
  std::string context() const override { return context_; }

  std::optional<Record> read(const RecordKey& key) override;
  std::optional<Record> atRecNo(std::int64_t recNo) override;

  void lock(const RecordKey& key) override;
  void unlock(const RecordKey& key) override;

  Record insert(const Row& values) override;
  Record update(const Record& old, const Row& values) override;
  bool remove(const Record& record) override;

  void refresh() override;

 private:
  void recount();  // the count, or past the limit a counting pass in the background
  // A record at that number came (+1) or went (-1): the sampled keys after it move with it.
  void shiftSample(std::int64_t recNo, int by);
  void requireWritable() const;
  std::int64_t lockId(const RecordKey& key) const;
  PgResult run(const std::string& sql, const std::vector<Value>& params) const {
    return session_->exec(sql, params, context_);
  }
  using ChangeKind = PendingChange<UnsettledChange>::Kind;
  // The result of a change whose commit lost its answer, when the same change is asked for
  // again and it was committed; nothing when it was not (or another record is changed).
  // Throws when it was committed and is asked for again with other values.
  std::optional<PgResult> resumed(ChangeKind kind, const RecordKey& key, const Row& values);
  // The numbering of the pages read: all or nothing, by the count at the last refresh().
  bool numbers() const override { return numbered_; }
  std::vector<Record> readFirst(std::int64_t n) override { return fetch(select_ + orderAsc_ + " LIMIT $1", nullptr, n); }
  std::vector<Record> readLast(std::int64_t n) override { return fetch(select_ + orderDesc_ + " LIMIT $1", nullptr, n); }
  std::vector<Record> readAfter(const RecordKey& key, std::int64_t n) override {
    return fetch(select_ + whereKey(">", 1) + orderAsc_ + limitParam(key.size()), &key, n);
  }
  std::vector<Record> readBefore(const RecordKey& key, std::int64_t n) override {
    return fetch(select_ + whereKey("<", 1) + orderDesc_ + limitParam(key.size()), &key, n);
  }
  bool counted() const override { return numbered_; }
  std::int64_t count() const override { return count_; }
  std::int64_t recordsBefore(const RecordKey& key, bool inclusive) override {
    return count("SELECT count(*) FROM " + info_.qualified + whereKey(inclusive ? "<=" : "<", 1), &key);
  }
  void countedAll(std::int64_t n) override { count_ = n; }
  void countedAtLeast(std::int64_t n) override { count_ = std::max(count_, n); }
  // Runs a change (`sql` ends in a RETURNING list); one whose outcome could not be checked is
  // kept, so that asking for it again checks it first and never runs it twice.
  PgResult change(ChangeKind kind, const RecordKey& key, const Row& values, const std::string& sql,
                  const std::vector<Value>& params);
  Record recordFrom(const PgResult& r, int row) const;
  std::vector<Record> fetch(const std::string& sql, const RecordKey* key, std::int64_t n) const;
  std::int64_t count(const std::string& sql, const RecordKey* key) const;
  std::int64_t numberOf(const RecordKey& key) const;
  // The key's columns and parameters: "WHERE (k1, k2) <op> ($i, $i+1)".
  std::string whereKey(const char* op, int firstParam) const;

  std::shared_ptr<PgSession> session_;
  TableInfo info_;
  std::string context_;
  std::vector<FieldDef> fields_;
  bool readOnly_;
  bool byCtid_;  // no primary key: browsed (read-only) in the order of the rows' places
  bool numbered_ = false;
  std::int64_t count_ = 0;
  // Keys at known numbers, every kSliceRecords records, left by the last counting pass: a record
  // number is found from the nearest one before it, never by walking the table from its start.
  std::vector<std::pair<std::int64_t, RecordKey>> sample_;
  // The counting pass under way: the records counted so far and the last of them.
  struct Pass {
    std::int64_t counted = 0;
    std::optional<RecordKey> last;
    std::vector<std::pair<std::int64_t, RecordKey>> sample;
  };
  std::optional<Pass> pass_;
  bool corrected_ = false;
  std::map<std::string, std::string> versions_;  // key text -> xmin of the row read for an edit
  PendingChange<UnsettledChange> unsettled_;

  std::string selectList_, select_, orderAsc_, orderDesc_, keyList_;
};

PgTable::PgTable(std::shared_ptr<PgSession> session, TableInfo info, bool readOnly)
    : session_(std::move(session)),
      info_(std::move(info)),
      context_(info_.context),
      readOnly_(readOnly),
      byCtid_(info_.keyFields.empty()) {
  std::string list;
  for (const Column& c : info_.columns) {
    fields_.push_back(c.def);
    list += (list.empty() ? "" : ", ") + session_->quote(c.def.name);
  }
  if (byCtid_) {
    list += (list.empty() ? "" : ", ") + std::string("ctid::text");
    keyList_ = "ctid";
  } else {
    for (int i : info_.keyFields) {
      keyList_ += (keyList_.empty() ? "" : ", ") + session_->quote(info_.columns[i].def.name);
    }
  }
  selectList_ = list;
  select_ = "SELECT " + list + " FROM " + info_.qualified;
  if (byCtid_) {
    orderAsc_ = " ORDER BY ctid";
    orderDesc_ = " ORDER BY ctid DESC";
  } else {
    for (int i : info_.keyFields) {
      const std::string name = session_->quote(info_.columns[i].def.name);
      orderAsc_ += (orderAsc_.empty() ? " ORDER BY " : ", ") + name;
      orderDesc_ += (orderDesc_.empty() ? " ORDER BY " : ", ") + name + " DESC";
    }
  }
  refresh();
}

std::string PgTable::whereKey(const char* op, int firstParam) const {
  if (byCtid_) {
    return " WHERE ctid " + std::string(op) + " $" + std::to_string(firstParam) + "::tid";
  }
  std::string params;
  for (size_t i = 0; i < info_.keyFields.size(); ++i) {
    params += (i == 0 ? "$" : ", $") + std::to_string(firstParam + static_cast<int>(i));
  }
  return " WHERE (" + keyList_ + ") " + op + " (" + params + ")";
}

void PgTable::requireWritable() const {
  if (readOnly_) {
    throw EngineError(kErrReadOnly, {{"Table is read only.", context_}, {info_.readOnlyReason, {}}});
  }
}

// The record's advisory lock, the same in every client: a 64-bit hash of the table's oid and the
// whole key, each value with its kind and exact bytes. Two records share a lock only when their
// hashes meet, by chance at 2^-64 a pair: for a thousand records under edit at once, under one
// chance in 10^13. Its cost is an edit refused as locked, to be tried again; no change is lost.
std::int64_t PgTable::lockId(const RecordKey& key) const {
  std::string bytes;
  const auto word = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      bytes += static_cast<char>(v >> (8 * i));
    }
  };
  word(static_cast<std::uint64_t>(info_.oid));
  for (const Value& v : key) {
    bytes += static_cast<char>(v.index());
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      word(static_cast<std::uint64_t>(*i));
    } else if (const auto* d = std::get_if<double>(&v)) {
      // The server holds -0 equal to 0 and every NaN equal to every other.
      const double same = *d == 0 ? 0.0 : std::isnan(*d) ? std::numeric_limits<double>::quiet_NaN() : *d;
      word(std::bit_cast<std::uint64_t>(same));
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      word(s->size());
      bytes += *s;
    } else if (const auto* b = std::get_if<Bytes>(&v)) {
      word(b->data.size());
      bytes.append(b->data.begin(), b->data.end());
    }
  }
  // MurmurHash64A: every input bit reaches every output bit, unlike a truncation.
  constexpr std::uint64_t m = 0xc6a4a7935bd1e995ull;
  std::uint64_t h = 0x9e3779b97f4a7c15ull ^ (bytes.size() * m);
  bytes.append((8 - bytes.size() % 8) % 8, '\0');
  for (size_t at = 0; at < bytes.size(); at += 8) {
    std::uint64_t k = 0;
    for (int i = 0; i < 8; ++i) {
      k |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    k *= m;
    k ^= k >> 47;
    k *= m;
    h = (h ^ k) * m;
  }
  h ^= h >> 47;
  h *= m;
  h ^= h >> 47;
  return static_cast<std::int64_t>(h);
}

Record PgTable::recordFrom(const PgResult& r, int row) const {
  Record rec;
  const int n = static_cast<int>(info_.columns.size());
  rec.values.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (r.isNull(row, i)) {
      rec.values.emplace_back();
    } else {
      rec.values.push_back(pgValue(info_.columns[i].type, PQgetvalue(r.get(), row, i), PQgetlength(r.get(), row, i)));
    }
  }
  if (byCtid_) {
    rec.key.push_back(r.text(row, n));
  } else {
    for (int i : info_.keyFields) {
      rec.key.push_back(rec.values[i]);
    }
  }
  return rec;
}

std::vector<Record> PgTable::fetch(const std::string& sql, const RecordKey* key, std::int64_t n) const {
  std::vector<Value> params;
  if (key != nullptr) {
    params.assign(key->begin(), key->end());
  }
  if (n >= 0) {
    params.push_back(Value{n});
  }
  const PgResult r = run(sql, params);
  std::vector<Record> rows;
  rows.reserve(r.rows());
  for (int i = 0; i < r.rows(); ++i) {
    rows.push_back(recordFrom(r, i));
  }
  return rows;
}

std::int64_t PgTable::count(const std::string& sql, const RecordKey* key) const {
  std::vector<Value> params;
  if (key != nullptr) {
    params.assign(key->begin(), key->end());
  }
  const PgResult r = run(sql, params);
  return r.rows() == 1 ? std::stoll(r.text(0, 0)) : 0;
}

// Also notes the row's version (its xmin), which a later update of that record checks.
std::optional<Record> PgTable::read(const RecordKey& key) {
  std::vector<Value> params(key.begin(), key.end());
  const PgResult r = run("SELECT " + selectList_ + ", xmin::text FROM " + info_.qualified + whereKey("=", 1), params);
  if (r.rows() == 0) {
    versions_.erase(keyText(key));
    return std::nullopt;
  }
  versions_[keyText(key)] = r.text(0, r.columns() - 1);
  return recordFrom(r, 0);
}

// From the nearest sampled key before the number, so that the server skips fewer than
// kSliceRecords records whatever the number.
std::optional<Record> PgTable::atRecNo(std::int64_t recNo) {
  if (!numbered_) {
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::int64_t target = std::clamp<std::int64_t>(recNo, 1, std::max<std::int64_t>(count_, 1));
    const auto after = std::lower_bound(sample_.begin(), sample_.end(), target,
                                        [](const auto& entry, std::int64_t n) { return entry.first < n; });
    std::vector<Record> rows;
    if (after == sample_.begin()) {
      rows = fetch(select_ + orderAsc_ + " LIMIT 1 OFFSET $1", nullptr, target - 1);
    } else {
      const auto& [number, key] = *std::prev(after);
      rows = fetch(select_ + whereKey(">", 1) + orderAsc_ + " LIMIT 1 OFFSET $" + std::to_string(key.size() + 1), &key,
                   target - number - 1);
    }
    if (!rows.empty()) {
      rows.front().recNo = target;
      return std::move(rows.front());
    }
    recount();
    if (count_ == 0 || !numbered_) {
      return std::nullopt;
    }
  }
  // Fewer records than the count says (another user deleted some): the last one.
  std::vector<Record> rows = last(1);
  return rows.empty() ? std::nullopt : std::optional<Record>(std::move(rows.front()));
}

void PgTable::refresh() {
  unsettled_.reset();
  recount();
}

void PgTable::recount() {
  // Counts at most one record past the limit, so that a large table costs no more than a small one.
  const std::int64_t n = count(
      "SELECT count(*) FROM (SELECT 1 FROM " + info_.qualified + " LIMIT " + std::to_string(kNumberedLimit + 1) + ") s",
      nullptr);
  if (n <= kNumberedLimit) {
    numbered_ = true;
    count_ = n;
    sample_.clear();
    pass_.reset();
  } else if (byCtid_) {
    // Rows without a key have no order to count them in by slices.
    numbered_ = false;
    count_ = 0;
    pass_.reset();
  } else {
    // The numbering so far (if any) holds until the pass ends and corrects it.
    pass_ = Pass{};
  }
}

bool PgTable::backgroundSlice() {
  if (!pass_) {
    return false;
  }
  try {
    Pass& p = *pass_;
    const std::string skip = " LIMIT 1 OFFSET $" + std::to_string(p.last ? p.last->size() + 1 : 1);
    const std::vector<Record> rows = p.last ? fetch(select_ + whereKey(">", 1) + orderAsc_ + skip, &*p.last, kSliceRecords - 1)
                                            : fetch(select_ + orderAsc_ + skip, nullptr, kSliceRecords - 1);
    if (!rows.empty()) {
      p.counted += kSliceRecords;
      p.last = rows.front().key;
      p.sample.emplace_back(p.counted, *p.last);
      return true;
    }
    const std::int64_t rest = p.last ? count("SELECT count(*) FROM " + info_.qualified + whereKey(">", 1), &*p.last)
                                     : count("SELECT count(*) FROM " + info_.qualified, nullptr);
    const std::int64_t total = p.counted + rest;
    corrected_ = numbered_ && total != count_;
    count_ = total;
    sample_ = std::move(p.sample);
    numbered_ = true;
    pass_.reset();
    return false;
  } catch (...) {
    pass_.reset();  // given up; the next refresh starts it again
    return false;
  }
}

void PgTable::shiftSample(std::int64_t recNo, int by) {
  if (pass_) {
    pass_ = Pass{};  // what it counted so far may have moved: counted again
  }
  for (auto& entry : sample_) {
    if (entry.first >= recNo) {
      entry.first += by;
    }
  }
}

void PgTable::lock(const RecordKey& key) {
  requireWritable();
  if (!session_->tryLock(lockId(key), this)) {
    throw EngineError(kErrRecordLocked, kTextRecordLocked, context_);
  }
}

void PgTable::unlock(const RecordKey& key) {
  versions_.erase(keyText(key));
  session_->unlock(lockId(key), this);
}

std::optional<PgResult> PgTable::resumed(ChangeKind kind, const RecordKey& key, const Row& values) {
  std::optional<UnsettledChange> landed = unsettled_.resume(
      kind, key, values,
      [&](UnsettledChange& change) {
        std::optional<PgResult> settled = session_->settle(change, context_);
        if (settled) {
          change.result = std::move(*settled);
        }
        return settled.has_value();
      },
      [](const EngineError& e) { return e.code() == kErrCommitUnknown; }, context_);
  if (!landed) {
    return std::nullopt;
  }
  return std::move(landed->result);
}

PgResult PgTable::change(ChangeKind kind, const RecordKey& key, const Row& values, const std::string& sql,
                         const std::vector<Value>& params) {
  std::optional<UnsettledChange> lost;
  try {
    return session_->change(sql, params, context_, lost);
  } catch (const EngineError&) {
    if (lost) {
      unsettled_.keep(kind, key, values, std::move(*lost));
    }
    throw;
  }
}

std::int64_t PgTable::numberOf(const RecordKey& key) const {
  if (!numbered_) {
    return 0;
  }
  if (fetch(select_ + whereKey(">", 1) + orderAsc_ + limitParam(key.size()), &key, 1).empty()) {
    return count_;
  }
  return count("SELECT count(*) FROM " + info_.qualified + whereKey("<", 1), &key) + 1;
}

Record PgTable::insert(const Row& values) {
  requireWritable();
  assert(values.size() == info_.columns.size());
  std::string names, params;
  std::vector<Value> bound;
  for (size_t i = 0; i < values.size(); ++i) {
    const Column& c = info_.columns[i];
    // An empty field with a default (a sequence too) is left out so that the default applies.
    if (!c.writable || (isNull(values[i]) && c.hasDefault)) {
      continue;
    }
    bound.push_back(values[i]);
    names += (names.empty() ? "" : ", ") + session_->quote(c.def.name);
    params += (params.empty() ? "$" : ", $") + std::to_string(bound.size());
  }
  const std::string returning = " RETURNING " + selectList_;
  const std::string sql = "INSERT INTO " + info_.qualified +
                          (bound.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + params + ")") + returning;
  std::optional<PgResult> done = resumed(ChangeKind::Insert, {}, values);
  const PgResult r = done ? std::move(*done) : change(ChangeKind::Insert, {}, values, sql, bound);
  if (r.rows() != 1) {
    throw EngineError(kErrSql, "The table did not store the record.", context_);
  }
  Record stored = recordFrom(r, 0);
  if (numbered_) {
    ++count_;
    stored.recNo = numberOf(stored.key);
  }
  shiftSample(stored.recNo > 0 ? stored.recNo : 1, 1);
  return stored;
}

Record PgTable::update(const Record& old, const Row& values) {
  requireWritable();
  assert(values.size() == info_.columns.size());
  std::optional<PgResult> done = resumed(ChangeKind::Update, old.key, values);
  const std::int64_t id = lockId(old.key);
  // After a reconnection the lock of this edit is taken again, unless another user has it now.
  if (!done && session_->ownsLock(id, this) && !session_->holdsLock(id, this, Fate::NotSaved)) {
    throw EngineError(kErrRecordLocked, kTextRecordLocked, context_);
  }
  std::string sets;
  std::vector<Value> bound;
  // Only the columns the edit changed: a value the client holds less exactly than the server
  // (a numeric beyond a double's digits) is then never written back rounded.
  for (size_t i = 0; i < values.size(); ++i) {
    const Column& c = info_.columns[i];
    if (!c.writable || (i < old.values.size() && values[i] == old.values[i])) {
      continue;
    }
    bound.push_back(values[i]);
    sets += (sets.empty() ? "" : ", ") + session_->quote(c.def.name) + " = $" + std::to_string(bound.size());
  }
  if (sets.empty()) {
    // Nothing changed: the post still checks the version and the row, and writes the key onto itself.
    const std::string key = session_->quote(info_.columns[static_cast<size_t>(info_.keyFields.front())].def.name);
    sets = key + " = " + key;
  }
  const int keyParam = static_cast<int>(bound.size()) + 1;
  bound.insert(bound.end(), old.key.begin(), old.key.end());
  // The row as the edit read it: a version that changed since means another user wrote it.
  const auto version = versions_.find(keyText(old.key));
  bound.push_back(version != versions_.end() ? Value{version->second} : Value{});
  const std::string versionParam = "$" + std::to_string(bound.size()) + "::text::xid";
  const std::string returning = " RETURNING " + selectList_;
  const PgResult r = done ? std::move(*done)
                          : change(ChangeKind::Update, old.key, values,
                                   "UPDATE " + info_.qualified + " SET " + sets + whereKey("=", keyParam) + " AND (" +
                                       versionParam + " IS NULL OR xmin = " + versionParam + ")" + returning,
                                   bound);
  if (r.rows() != 1) {
    std::vector<Value> key(old.key.begin(), old.key.end());
    const bool exists = run("SELECT 1 FROM " + info_.qualified + whereKey("=", 1), key).rows() > 0;
    if (exists) {
      throw EngineError(kErrRecordChanged, kTextRecordChanged, context_);
    }
    throw EngineError(kErrRecordDeleted, kTextRecordDeleted, context_);
  }
  if (version != versions_.end()) {
    versions_.erase(version);
  }
  Record stored = recordFrom(r, 0);
  stored.recNo = stored.key == old.key ? old.recNo : numberOf(stored.key);
  if (stored.key != old.key && (pass_ || !sample_.empty())) {
    // The record moved: its old number is not known for sure, so the keys are sampled again.
    sample_.clear();
    pass_ = Pass{};
  }
  return stored;
}

bool PgTable::remove(const Record& record) {
  requireWritable();
  // Where the record stood, for the sampled keys after it.
  const std::int64_t at = sample_.empty() ? 1 : record.recNo > 0 ? record.recNo : numberOf(record.key);
  if (std::optional<PgResult> done = resumed(ChangeKind::Remove, record.key, {})) {
    if (numbered_) {
      count_ = std::max<std::int64_t>(count_ - 1, 0);
    }
    shiftSample(at, -1);
    unlock(record.key);
    return true;
  }
  // A record that another user is editing is not deleted from under them.
  const std::int64_t id = lockId(record.key);
  const bool held = session_->ownsLock(id, this);
  if (!session_->tryLock(id, this)) {
    throw EngineError(kErrRecordLocked, kTextRecordLocked, context_);
  }
  std::vector<Value> key(record.key.begin(), record.key.end());
  const bool removed = removeUnderLock(
      held,
      [&] {
        return change(ChangeKind::Remove, record.key, {},
                      "DELETE FROM " + info_.qualified + whereKey("=", 1) + " RETURNING 1", key)
                   .rows() > 0;
      },
      [&] { unlock(record.key); });
  if (removed && numbered_) {
    count_ = std::max<std::int64_t>(count_ - 1, 0);
  }
  if (removed) {
    shiftSample(at, -1);
  }
  return removed;
}

// The columns in the table's order, domains read as their base type.
constexpr const char* kColumns = R"(
SELECT a.attname, CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE a.atttypid END,
       CASE WHEN t.typtype = 'd' THEN t.typtypmod ELSE a.atttypmod END,
       a.attnotnull, a.atthasdef OR a.attidentity <> '', a.attidentity, a.attgenerated <> '',
       COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false), a.attnum,
       format_type(a.atttypid, a.atttypmod)
FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid
  LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped
ORDER BY a.attnum)";

constexpr const char* kPrimaryKey = R"(
SELECT k.attnum FROM pg_index i, unnest(i.indkey) WITH ORDINALITY AS k(attnum, n)
WHERE i.indrelid = $1::oid AND i.indisprimary ORDER BY k.n)";

TableInfo readTableInfo(PgSession& session, const std::string& tableName) {
  TableInfo info;
  const std::string folded = serverTableName(tableName);
  const std::string where = tableName + " (" + session.context() + ")";
  const PgResult found = session.exec(kFindTableSql, {Value{folded}}, where);
  if (found.rows() == 0) {
    throw EngineError(kErrNoSuchTable, {{"Table does not exist: " + folded, where},
                                        {"Create the table on the server, or name its schema in the alias.", {}}});
  }
  info.oid = std::stoll(found.text(0, 0));
  info.qualified = session.quote(found.text(0, 1)) + "." + session.quote(found.text(0, 2));
  info.context = found.text(0, 1) + "." + found.text(0, 2) + " (" + session.context() + ")";
  const std::string relkind = found.text(0, 3);
  const bool mayWrite = found.text(0, 4) == "t";

  const PgResult columns = session.exec(kColumns, {Value{info.oid}}, info.context);
  for (int row = 0; row < columns.rows(); ++row) {
    Column c;
    c.type = static_cast<Oid>(std::stoul(columns.text(row, 1)));
    c.def = pgFieldDef(columns.text(row, 0), c.type, std::stoi(columns.text(row, 2)));
    c.def.declaredType = columns.text(row, 9);
    c.hasDefault = columns.text(row, 4) == "t";
    const std::string identity = columns.text(row, 5);
    c.writable = identity != "a" && columns.text(row, 6) != "t";
    // A serial or identity column is filled by the server when left empty; one that is always
    // generated cannot be written at all.
    if (identity == "a" && (c.def.kind == FieldKind::Integer || c.def.kind == FieldKind::SmallInt)) {
      c.def.kind = FieldKind::AutoInc;
    }
    c.def.required = columns.text(row, 3) == "t" && !c.hasDefault;
    c.attnum = std::stoi(columns.text(row, 8));
    info.columns.push_back(std::move(c));
  }
  const PgResult key = session.exec(kPrimaryKey, {Value{info.oid}}, info.context);
  for (int row = 0; row < key.rows(); ++row) {
    const int attnum = std::stoi(key.text(row, 0));
    for (size_t i = 0; i < info.columns.size(); ++i) {
      if (info.columns[i].attnum == attnum) {
        info.keyFields.push_back(static_cast<int>(i));
        info.columns[i].def.primaryKey = true;
      }
    }
  }
  if (relkind != "r" && relkind != "p") {
    info.readOnlyReason = "It is a view, not a table.";
  } else if (info.keyFields.empty()) {
    info.readOnlyReason =
        "The table has no primary key, so a record cannot be told apart from the others. Add a primary key to "
        "change it here.";
  } else if (!mayWrite) {
    info.readOnlyReason = "The server grants this user no right to change it.";
  }
  info.writable = info.readOnlyReason.empty();
  return info;
}

}  // namespace

std::string serverTableName(const std::string& tableName) {
  std::string name = tableName;
  if (name.size() > 3 && equalsIgnoringCase(std::string_view(name).substr(name.size() - 3), ".db")) {
    name.resize(name.size() - 3);
  }
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

std::unique_ptr<Cursor> openPgTable(std::shared_ptr<PgSession> session, const std::string& tableName, OpenMode mode) {
  TableInfo info = readTableInfo(*session, tableName);
  const bool readOnly = mode == OpenMode::ReadOnly || !info.writable;
  return std::make_unique<PgTable>(std::move(session), std::move(info), readOnly);
}

}  // namespace engine
