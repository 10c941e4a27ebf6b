/*
 * Keeps a key-ordered list of sample entries, plus how far a counting pass has covered the keys.
 * While the pass runs, addSample and coverUpTo extend it, and finish or restore mark it complete.
 * After that, addBetween, aroundRecNo and atOrBefore do binary searches with std::partition_point,
 * so the entries must stay sorted by key and by `below`. shift applies our own inserts and
 * deletes, but only to keys the pass has already covered.
 */
#include "engine/sqlite/key_sample.h"

#include <algorithm>
#include <cassert>
#include <iterator>

namespace engine {

void KeySample::clear() {
  entries_.clear();
  coveredUpTo_.reset();
  covered_ = 0;
  complete_ = false;
}

void KeySample::addSample(RecordKey key, std::int64_t below) {
  assert(!complete_);
  entries_.push_back({std::move(key), below});
}

void KeySample::coverUpTo(RecordKey key, std::int64_t covered) {
  coveredUpTo_ = std::move(key);
  covered_ = covered;
}

void KeySample::finish(std::int64_t count) {
  covered_ = count;
  coveredUpTo_.reset();
  complete_ = true;
}

void KeySample::restore(std::vector<Entry> entries, std::int64_t count) {
  clear();
  entries_ = std::move(entries);
  finish(count);
}

void KeySample::shift(const KeyOrder& order, const RecordKey& key, int by) {
  // A key beyond the part covered so far is found by the pass itself when it gets there.
  if (!complete_ && (!coveredUpTo_ || order.compare(key, *coveredUpTo_) > 0)) {
    return;
  }
  // Clamped at zero so that a removal reported twice cannot drive the count negative.
  covered_ = std::max<std::int64_t>(0, covered_ + by);
  // Entries are in key order: those after the key move by one.
  auto first = std::partition_point(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return order.compare(e.key, key) <= 0; });
  // `below` counts keys sorting strictly before an entry, so only entries after the changed key
  // move. For example, inserting a key just before an entry with below 1000 makes it 1001, while
  // an entry equal to the key keeps its value.
  for (auto it = first; it != entries_.end(); ++it) {
    it->below = std::max<std::int64_t>(0, it->below + by);
  }
}

void KeySample::addBetween(const KeyOrder& order, std::vector<Entry> entries) {
  assert(complete_);
  if (entries.empty()) {
    return;
  }
  // `at` is the first existing entry not sorting before the first new key.
  auto at = std::partition_point(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return order.compare(e.key, entries.front().key) < 0; });
  // If that entry sorts at or before the last new key, the new run overlaps existing entries, and
  // inserting it would break the key order.
  if (at != entries_.end() && order.compare(at->key, entries.back().key) <= 0) {
    return;  // not between two neighbours after all: keep the sample as it is
  }
  entries_.insert(at, std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

KeySample::Bracket KeySample::aroundRecNo(std::int64_t recNo) const {
  assert(complete_);
  auto after =
      std::partition_point(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.below <= recNo - 1; });
  Bracket b;
  if (after != entries_.begin()) {
    b.lower = &*(after - 1);
  }
  if (after != entries_.end()) {
    b.upper = &*after;
  }
  return b;
}

const KeySample::Entry* KeySample::atOrBefore(const KeyOrder& order, const RecordKey& key) const {
  assert(complete_);
  auto after = std::partition_point(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return order.compare(e.key, key) <= 0; });
  // Null when the key sorts before every entry, or when there are no entries.
  return after == entries_.begin() ? nullptr : &*(after - 1);
}

}  // namespace engine
