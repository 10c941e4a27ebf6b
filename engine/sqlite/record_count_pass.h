#pragma once
// The count of a table's records and a sampled index of its key order, taken by a pass in
// short slices instead of one count(*): each slice hops k records at a time along the record
// order of record_order.h (the records after the last key passed, "LIMIT 1 OFFSET k-1"), each
// hop a read of its own, so a writer elsewhere never waits longer than one hop. Before every
// hop, and at the end, the connection's data version is read: when another program committed
// meanwhile the pass starts over. The cursor's own changes do not move that version; it
// reports them instead.
//
// Once counted, a record number is found by a seek to the nearest sample plus at most about k
// steps, and the number of a key by a binary search of the samples plus a walk of about k keys.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "engine/sqlite/key_order.h"
#include "engine/sqlite/key_sample.h"
#include "engine/sqlite/record_order.h"
#include "engine/sqlite/sqlite_statement.h"
#include "engine/sqlite/table_schema.h"

namespace engine {

class RecordCountPass {
 public:
  // Reads a record from a row of a statement built with TableSchema::select().
  using RecordReader = std::function<Record(const StatementRun&)>;
  static constexpr std::int64_t kSampleEvery = 1000;
  // Hops per slice at most, whatever the budget: a slice passes 8,000 records or fewer.
  static constexpr int kMaxHopsPerSlice = 8;

  // `schema` and `order` must outlive the pass.
  RecordCountPass(sqlite3* db, const TableSchema& schema, const RecordOrder& order, RecordReader read,
                  const std::string& context);

  bool counted() const { return sample_.complete(); }
  // REQUIRES: counted().
  std::int64_t count() const { return sample_.covered(); }
  const KeySample& sample() { return loaded(); }

  // Hops until the budget is spent or the pass is done; true while work remains. Throws
  // EngineError (a busy file, say); the pass then goes on where it was at the next slice.
  bool slice(std::chrono::microseconds budget);
  // Forgets the count and counts again from the first record.
  void restart();
  // A read that saw every record (fewer than it asked for): the count is known at once.
  void countedAll(std::int64_t count);
  // A count and sample read back from the engine's cache, valid for the file as it is now; the
  // sample's entries are read in when first needed.
  using SampleReader = std::function<std::vector<KeySample::Entry>()>;
  void restore(SampleReader entries, std::int64_t count);
  // True when another program committed to the file since the count was taken.
  bool changedSinceCount();

  // Our own changes.
  void inserted(const RecordKey& key);
  void removed(const RecordKey& key);

  // REQUIRES: counted(). The record at that number (clamped to 1..count), numbered; nothing
  // when the table has fewer records than counted (it changed elsewhere).
  std::optional<Record> atRecNo(std::int64_t recNo);
  // REQUIRES: counted(). How many records sort before the key (or at it too, when `through`);
  // the key need not exist.
  std::int64_t recordsBefore(const RecordKey& key, bool through = false);

 private:
  // A stretch of the record order as the steps that give it, in order; `anchor` gives the
  // steps' parameters.
  struct Range {
    std::vector<RecordOrder::Step> steps;
    const RecordKey* anchor = nullptr;
    bool forward = true;
  };
  Range whole(bool forward) const;
  Range after(const RecordKey& key) const;
  Range atOrAfter(const RecordKey& key) const;
  Range before(const RecordKey& key) const;

  // The sample, with the entries of a restored one read in.
  KeySample& loaded();
  std::int64_t dataVersion();
  const Statement& cached(const std::string& sql);
  // The record `offset` places into the range (0: its first), or none; then `held` (when
  // given) tells how many records the range holds, which is at most `offset`.
  std::optional<Record> nth(const Range& range, std::int64_t offset, std::int64_t* held = nullptr);
  // How many records at the range's start sort before `bound` (or at it, when `through`); the
  // range starts after `below` records and at or before the sample that follows.
  std::int64_t leadingBefore(const Range& range, const RecordKey& bound, bool through, std::int64_t below);

  sqlite3* db_;
  const TableSchema& schema_;
  const RecordOrder& order_;
  RecordReader read_;
  const std::string& context_;
  KeyOrder keys_;
  KeySample sample_;
  SampleReader pendingEntries_;        // a restored sample's entries, not read yet
  std::optional<RecordKey> position_;  // the last key passed; none before the first hop
  std::int64_t version_ = 0;           // the data version the pass started from
  bool started_ = false;

  Statement version_stmt_;
  std::map<std::string, Statement> statements_;  // by their text
};

}  // namespace engine
