#pragma once
// What every keyset cursor does the same whatever its driver: numbering the pages it reads
// from what it knows of the count, the policy for a change whose outcome could not be told,
// deleting a record under its lock, and a key's values as bytes. Each driver feeds it the rows
// its own statements read and keeps its SQL dialect, locks, error mapping and transactions.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/engine_error.h"

namespace engine {

// A cursor that moves by keyset seeks in its record order. It reads pages through the driver's
// statements and numbers them from what the driver knows of the count.
class KeysetCursor : public Cursor {
 public:
  std::vector<Record> first(int n) final;
  std::vector<Record> last(int n) final;
  std::vector<Record> after(const Record& anchor, int n) final;
  std::vector<Record> before(const Record& anchor, int n) final;

 protected:
  // The driver's reads, up to n records each: from the start in the record order; from the
  // end, after the key in the record order, or before it, each nearest first.
  virtual std::vector<Record> readFirst(std::int64_t n) = 0;
  virtual std::vector<Record> readLast(std::int64_t n) = 0;
  virtual std::vector<Record> readAfter(const RecordKey& key, std::int64_t n) = 0;
  virtual std::vector<Record> readBefore(const RecordKey& key, std::int64_t n) = 0;

  // Whether records get numbers at all; when false no page is numbered.
  virtual bool numbers() const = 0;
  // Whether the count (and the place of any key) is known now.
  virtual bool counted() const = 0;
  // REQUIRES: counted().
  virtual std::int64_t count() const = 0;
  // The records before the key (with it too when `inclusive`). REQUIRES: counted().
  virtual std::int64_t recordsBefore(const RecordKey& key, bool inclusive) = 0;
  // A read from an end found fewer than asked for: the table holds exactly `n` records.
  virtual void countedAll(std::int64_t n) = 0;
  // A read from the end found `n` records: the count is at least that.
  virtual void countedAtLeast(std::int64_t /*n*/) {}
};

// The last change whose commit could not be told done or not, so that asking for it again
// checks it first and never makes it twice. `Landed` is what the driver needs to tell.
template <typename Landed>
class PendingChange {
 public:
  enum class Kind { Insert, Update, Remove };

  void keep(Kind kind, RecordKey key, Row given, Landed landed) {
    pending_ = Pending{kind, std::move(key), std::move(given), std::move(landed)};
  }
  void reset() { pending_.reset(); }

  // The same change asked for again: what it wrote when `landed(Landed&)` finds that it did
  // land, nothing when it did not or when another change is asked for. Asked again with other
  // values (edited since, or a new record after a cancel) once it did land, it is refused until
  // reset(): making it would make it twice. When `landed` throws, the change is kept when
  // `stillUnknown(error)` says its outcome is still unknown, and dropped otherwise.
  template <typename LandedCheck, typename StillUnknown>
  std::optional<Landed> resume(Kind kind, const RecordKey& key, const Row& values, LandedCheck landed,
                               StillUnknown stillUnknown, const std::string& context) {
    if (!pending_) {
      return std::nullopt;
    }
    if (pending_->kind != kind || pending_->key != key) {
      pending_.reset();  // the user went on to another record
      return std::nullopt;
    }
    bool done = false;
    try {
      done = landed(pending_->landed);
    } catch (const EngineError& e) {
      if (!stillUnknown(e)) {
        pending_.reset();
      }
      throw;
    }
    if (!done) {
      pending_.reset();
      return std::nullopt;
    }
    if (pending_->given != values) {
      throw EngineError(kErrRecordChanged, kTextSavedEarlier, context);
    }
    std::optional<Landed> written(std::move(pending_->landed));
    pending_.reset();
    return written;
  }

 private:
  struct Pending {
    Kind kind;
    RecordKey key;
    Row given;
    Landed landed;
  };
  std::optional<Pending> pending_;
};

// Deletes a record that the caller has just locked (`heldBefore`: it held that lock already, for
// an edit): `removeRow` answers whether a row went. The lock is let go when the row went (its
// key may be taken again by a new record) or when it was taken only for the delete.
template <typename RemoveRow, typename Unlock>
bool removeUnderLock(bool heldBefore, RemoveRow removeRow, Unlock unlock) {
  bool gone = false;
  try {
    gone = removeRow();
  } catch (...) {
    if (!heldBefore) {
      unlock();
    }
    throw;
  }
  if (gone || !heldBefore) {
    unlock();
  }
  return gone;
}

// A type tag and the bytes of each value, lengths included, so that distinct keys differ.
std::string keyBytes(const RecordKey& key);

}  // namespace engine
