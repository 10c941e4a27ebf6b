#pragma once
// A sampled index of the key order: about every k-th key with the number of records before it,
// and the total count. It covers the keys up to a position (all of them once the counting pass
// is done) and is kept current with the cursor's own inserts and deletes, so that a record
// number is found by a seek to the nearest sample plus a short walk, and a key's number by a
// binary search plus a short count.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sqlite/key_order.h"
#include "engine/value.h"

namespace engine {

class KeySample {
 public:
  struct Entry {
    RecordKey key;
    std::int64_t below = 0;  // records whose key sorts before this key
  };

  // Empty, covering nothing.
  void clear();
  // Records the k-th key after the covered part: `key` with `below` records before it.
  void addSample(RecordKey key, std::int64_t below);
  // The pass has covered the keys up to and including `key`, `covered` records in all.
  void coverUpTo(RecordKey key, std::int64_t covered);
  // The pass is done: every record is covered, `count` in all.
  void finish(std::int64_t count);
  bool complete() const { return complete_; }
  std::int64_t covered() const { return covered_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // Restores a finished sample (from the engine's cache).
  void restore(std::vector<Entry> entries, std::int64_t count);

  // REQUIRES: complete(). Adds entries found between two neighbouring ones (or before the
  // first, or after the last), in key order.
  void addBetween(const KeyOrder& order, std::vector<Entry> entries);

  // Our own changes: a record with `key` was added or removed.
  void inserted(const KeyOrder& order, const RecordKey& key) { shift(order, key, +1); }
  void removed(const KeyOrder& order, const RecordKey& key) { shift(order, key, -1); }

  // REQUIRES: complete(). The nearest samples around record number `recNo` (from 1): the last
  // entry with at most recNo-1 records before it, and the entry after that one.
  struct Bracket {
    const Entry* lower = nullptr;  // none: count from the first record
    const Entry* upper = nullptr;  // none: count back from the last record
  };
  Bracket aroundRecNo(std::int64_t recNo) const;
  // REQUIRES: complete(). The last entry whose key sorts at or before `key`, or none.
  const Entry* atOrBefore(const KeyOrder& order, const RecordKey& key) const;

 private:
  void shift(const KeyOrder& order, const RecordKey& key, int by);

  std::vector<Entry> entries_;
  std::optional<RecordKey> coveredUpTo_;  // the last key the pass has passed
  std::int64_t covered_ = 0;              // records at or before coveredUpTo_ (all, once complete)
  bool complete_ = false;
};

}  // namespace engine
