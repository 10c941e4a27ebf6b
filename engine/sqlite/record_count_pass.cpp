/*
 * Counts a table in slices and builds its KeySample, then answers record-number and key-position
 * lookups from it. slice hops kSampleEvery records at a time using nth over the range after the
 * last position, adds a sample at each hop, and restarts whenever the connection's data version
 * moves. countedAll and restore mark the count complete at once; restore defers reading the
 * entries until loaded() is first called. atRecNo and recordsBefore start from the nearest sample
 * and walk from there, and leadingBefore adds samples for the stretch it walks.
 */
#include "engine/sqlite/record_count_pass.h"

#include <algorithm>
#include <cassert>

#include "engine/text_util.h"

namespace engine {

RecordCountPass::RecordCountPass(sqlite3* db, const TableSchema& schema, const RecordOrder& order, RecordReader read,
                                 const std::string& context)
    : db_(db), schema_(schema), order_(order), read_(std::move(read)), context_(context), keys_(db, schema) {
  // Prepared once and read before each hop, and again at the end of the pass.
  version_stmt_ = Statement(db_, "PRAGMA data_version", context_);
}

// A single step with no condition and no parameters, so the anchor is never read.
RecordCountPass::Range RecordCountPass::whole(bool forward) const { return {{{"", 0, {}}}, nullptr, forward}; }

RecordCountPass::Range RecordCountPass::after(const RecordKey& key) const {
  return {order_.seek(key, true), &key, true};
}

RecordCountPass::Range RecordCountPass::atOrAfter(const RecordKey& key) const {
  Range range = after(key);
  // seek(key, true) starts strictly after the key, so a step matching the key itself, with every
  // key column bound, is put first.
  RecordOrder::Step self{order_.matchKey(), 0, {}};
  for (size_t i = 0; i < key.size(); ++i) {
    self.params.push_back(i);
  }
  range.steps.insert(range.steps.begin(), std::move(self));
  return range;
}

RecordCountPass::Range RecordCountPass::before(const RecordKey& key) const {
  return {order_.seek(key, false), &key, false};
}

std::int64_t RecordCountPass::dataVersion() {
  StatementRun run(version_stmt_, context_);
  run.step();
  return run.columnInt(0);
}

const Statement& RecordCountPass::cached(const std::string& sql) {
  auto it = statements_.find(sql);
  // Statements are keyed by their SQL text, so every walk or hop with the same text reuses one
  // prepared statement.
  if (it == statements_.end()) {
    it = statements_.emplace(sql, Statement(db_, sql, context_)).first;
  }
  return it->second;
}

std::optional<Record> RecordCountPass::nth(const Range& range, std::int64_t offset, std::int64_t* held) {
  std::int64_t passed = 0;
  for (const RecordOrder::Step& step : range.steps) {
    const std::string where = step.where.empty() ? "" : step.where + " ";
    {
      StatementRun run(
          cached(schema_.select(where + order_.orderBy(!range.forward, step.orderFrom) + " LIMIT 1 OFFSET ?")),
          context_);
      int index = 1;
      for (size_t p : step.params) {
        index = run.bind(index, (*range.anchor)[p]);
      }
      run.bind(index, Value{offset});
      // A row at this offset within the step is the answer; otherwise the step is too short, and
      // the search moves on into the next one.
      if (run.step()) {
        return read_(run);
      }
    }
    // The step holds `offset` records or fewer: count them (a short count) and go on past them.
    StatementRun count(cached("SELECT count(*) FROM " + quoteIdentifier(schema_.name) + " " + where), context_);
    int index = 1;
    for (size_t p : step.params) {
      index = count.bind(index, (*range.anchor)[p]);
    }
    count.step();
    // For example, with offset 999 and a first step holding 300 records, the search continues at
    // offset 699 in the next step.
    const std::int64_t inStep = count.columnInt(0);
    passed += inStep;
    offset -= inStep;
  }
  // Reached only when the range ran out; `passed` is then the range's full size.
  if (held != nullptr) {
    *held = passed;
  }
  return std::nullopt;
}

std::int64_t RecordCountPass::leadingBefore(const Range& range, const RecordKey& bound, bool through,
                                            std::int64_t below) {
  std::int64_t n = 0;
  // Every k-th key passed becomes a sample: our own inserts between two samples (a long run of
  // appends, say) never make the walks longer than about k keys for long.
  std::vector<KeySample::Entry> passed;
  // Adds the samples gathered on the walk. addBetween keeps the sample unchanged if they overlap
  // existing entries.
  auto done = [&] {
    loaded().addBetween(keys_, std::move(passed));
    return n;
  };
  const std::string select = "SELECT " + joined(order_.columns(), ", ") + " FROM " + quoteIdentifier(schema_.name);
  for (const RecordOrder::Step& step : range.steps) {
    const std::string where = step.where.empty() ? "" : " " + step.where;
    StatementRun run(cached(select + where + " " + order_.orderBy(!range.forward, step.orderFrom)), context_);
    int index = 1;
    for (size_t p : step.params) {
      index = run.bind(index, (*range.anchor)[p]);
    }
    // The walk reads keys only and stops at the first one at or past the bound.
    while (run.step()) {
      RecordKey key;
      key.reserve(bound.size());
      // The select lists the order's columns first, and the first bound.size() of them form the
      // key.
      for (size_t i = 0; i < bound.size(); ++i) {
        key.push_back(run.column(static_cast<int>(i)));
      }
      const int c = keys_.compare(key, bound);
      if (c > 0 || (c == 0 && !through)) {
        return done();
      }
      // n counts keys before this one in the walk, so below + n is its record count. The check n >
      // 0 skips the starting key, which is at or after the nearest sample.
      if (n > 0 && n % kSampleEvery == 0) {
        passed.push_back({key, below + n});
      }
      ++n;
    }
  }
  return done();
}

KeySample& RecordCountPass::loaded() {
  if (pendingEntries_) {
    SampleReader read = std::move(pendingEntries_);
    pendingEntries_ = nullptr;
    // The entries are read once; the count already set by restore is kept as the total.
    sample_.restore(read(), sample_.covered());
  }
  return sample_;
}

void RecordCountPass::restart() {
  pendingEntries_ = nullptr;
  started_ = false;
  position_.reset();
  // Clearing the sample also makes counted() false until the pass finishes again.
  sample_.clear();
}

bool RecordCountPass::slice(std::chrono::microseconds budget) {
  if (counted()) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + budget;
  int hops = 0;
  do {
    if (!started_) {
      version_ = dataVersion();
      started_ = true;
    } else if (dataVersion() != version_) {
      restart();  // another program committed: what was passed may be out of date
      continue;
    }
    std::int64_t rest = 0;
    std::optional<Record> next =
        position_ ? nth(after(*position_), kSampleEvery - 1, &rest) : nth(whole(true), kSampleEvery - 1, &rest);
    if (next) {
      const std::int64_t below = sample_.covered() + kSampleEvery - 1;
      sample_.addSample(next->key, below);
      sample_.coverUpTo(next->key, below + 1);
      position_ = std::move(next->key);
      continue;
    }
    // Fewer than k records remain after the position, `rest` of them: the pass is done.
    if (dataVersion() != version_) {
      restart();
      continue;
    }
    sample_.finish(sample_.covered() + rest);
    position_.reset();
    return false;
  } while (++hops < kMaxHopsPerSlice && std::chrono::steady_clock::now() < deadline);
  return true;
}

void RecordCountPass::countedAll(std::int64_t count) {
  restart();
  version_ = dataVersion();
  started_ = true;
  sample_.finish(count);
}

void RecordCountPass::restore(SampleReader entries, std::int64_t count) {
  restart();
  version_ = dataVersion();
  started_ = true;
  sample_.restore({}, count);
  pendingEntries_ = std::move(entries);
}

bool RecordCountPass::changedSinceCount() { return !counted() || dataVersion() != version_; }

void RecordCountPass::inserted(const RecordKey& key) {
  // Before a pass has started there is no sample to adjust.
  if (started_) {
    loaded().inserted(keys_, key);
  }
}

void RecordCountPass::removed(const RecordKey& key) {
  if (started_) {
    loaded().removed(keys_, key);
  }
}

std::optional<Record> RecordCountPass::atRecNo(std::int64_t recNo) {
  assert(counted());
  const std::int64_t total = count();
  if (total <= 0) {
    return std::nullopt;
  }
  const std::int64_t target = std::clamp<std::int64_t>(recNo, 1, total);
  const KeySample::Bracket around = loaded().aroundRecNo(target);
  const std::int64_t lowerBelow = around.lower != nullptr ? around.lower->below : 0;
  const std::int64_t upperBelow = around.upper != nullptr ? around.upper->below : total;
  // Walks from whichever sample is nearer. For target 2500 with lower below 1999 and upper below
  // 2999, forward is 500 and backward is 499, so the walk goes backward from the upper sample, and
  // offset 0 there is record 2999.
  const std::int64_t forward = target - 1 - lowerBelow;
  const std::int64_t backward = upperBelow - target;
  std::optional<Record> found;
  if (forward <= backward) {
    // atOrAfter includes the lower sample itself, which is record lowerBelow + 1 and therefore
    // offset 0.
    found = nth(around.lower != nullptr ? atOrAfter(around.lower->key) : whole(true), forward);
  } else {
    found = nth(around.upper != nullptr ? before(around.upper->key) : whole(false), backward);
  }
  if (found) {
    found->recNo = target;
  }
  return found;
}

std::int64_t RecordCountPass::recordsBefore(const RecordKey& key, bool through) {
  assert(counted());
  const KeySample::Entry* nearest = loaded().atOrBefore(keys_, key);
  // The key sorts before every sample, so the walk starts from the first record with nothing
  // counted before it.
  if (nearest == nullptr) {
    return leadingBefore(whole(true), key, through, 0);
  }
  const std::int64_t below = nearest->below;
  // The walk starts at the nearest sample, which has `below` records before it, and counts only
  // the keys between that sample and the bound.
  return below + leadingBefore(atOrAfter(nearest->key), key, through, below);
}

}  // namespace engine
