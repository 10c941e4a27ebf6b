#pragma once
// A cursor over a table's default index: the engine's side of a dataset.
//
// Every call runs to completion: it copies the rows it needs, resets its statements and leaves
// no read transaction open, so two programs on one file never block each other for long.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/field_def.h"
#include "engine/value.h"

namespace engine {

// One record as copied out of the engine.
struct Record {
  RecordKey key;
  Row values;
  std::int64_t recNo = 0;  // position in index order from 1; 0 when the cursor does not number
};

class Cursor {
 public:
  virtual ~Cursor() = default;

  virtual const std::vector<FieldDef>& fields() const = 0;
  // What the engine's errors name the table by (its file, or its server table); may be empty.
  virtual std::string context() const { return {}; }
  virtual bool canModify() const = 0;
  // True when the cursor gives every record its number and answers the record count. A table
  // cursor counts in the background (see backgroundSlice) and says false until it is done.
  virtual bool numbersRecords() const = 0;
  // The number of records, or -1 while the cursor does not number them (numbersRecords()
  // false). Carried along with our own changes; re-read by refresh().
  virtual std::int64_t recordCount() = 0;
  // The number of the record with that key, or 0 while the cursor does not number records.
  virtual std::int64_t recNoOf(const RecordKey&) { return 0; }

  // One short slice of the cursor's background work (counting its records), a few
  // milliseconds at most, for the program to run when it is idle; true while work remains.
  // Never throws: a slice that fails is tried again later, or the work is given up.
  virtual bool backgroundSlice() { return false; }
  // True once after the background work corrected the numbering (a count kept from an earlier
  // run turned out wrong): the numbers of the records read before are to be read again.
  virtual bool takeNumberingCorrected() { return false; }

  // Up to n records in index order from the first, or up to the last one (ascending).
  virtual std::vector<Record> first(int n) = 0;
  virtual std::vector<Record> last(int n) = 0;
  // Up to n records following (preceding) the anchor in index order, ascending, excluding it.
  // The anchor need not exist any more: its key places it.
  virtual std::vector<Record> after(const Record& anchor, int n) = 0;
  virtual std::vector<Record> before(const Record& anchor, int n) = 0;
  // The record with that key as it is now, or nothing when it is gone.
  virtual std::optional<Record> read(const RecordKey& key) = 0;
  // The record at that number (clamped to 1..count), or nothing on an empty table or while the
  // cursor does not number its records.
  virtual std::optional<Record> atRecNo(std::int64_t recNo) = 0;

  // A write lock on one record, seen by every process that opens the same table.
  // Throws EngineError(kErrRecordLocked) when another cursor or process holds it.
  virtual void lock(const RecordKey& key) = 0;
  virtual void unlock(const RecordKey& key) = 0;

  // Each change is one transaction, durable when it returns. insert and update return the
  // record as stored (with its key and number); remove returns false when the record was gone.
  virtual Record insert(const Row& values) = 0;
  virtual Record update(const Record& old, const Row& values) = 0;
  virtual bool remove(const Record& record) = 0;

  // Re-reads what the cursor caches of the table (its record count).
  virtual void refresh() = 0;
};

// How a table is opened.
enum class OpenMode { ReadWrite, ReadOnly };

}  // namespace engine
