#pragma once
// TDataSet: a window of records over an engine cursor, with states and BOF/EOF rules.
//
// States and what moves between them (every transition sends edit state changed first, then
// its data notification):
//
//   inactive --Open--> browse --Edit--> edit --Post/Cancel/Delete--> browse
//                      browse --Insert/Append--> insert --Post/Cancel/Delete--> browse
//   any --Close--> inactive (an edit or insertion is dropped, never posted)
//
// Every transition ends in EnterState(), the one place that writes the state: it clears
// Modified, checks the invariants, then sends edit state changed (when the state changed) and
// the transition's data notification.
//
//   transition                 function   data notification after edit state changed
//   inactive -> browse         Open       none (edit state changed tells of the open)
//   any -> inactive            Close      none; the fields go after the clients heard
//   browse -> insert           Insert,    data set changed
//                              Append
//   browse -> edit             Edit       record changed (whole record)
//   edit/insert -> browse      Post,      data set changed
//                              Cancel
//   browse/edit -> browse      Delete     data set changed (edit state changed only from edit)
//
// A post, cancel or delete whose change is done but whose re-read fails still enters browse,
// on the records it can vouch for (see ResyncAround), before its error goes on.
//
// Invariants (checkInvariants(), asserted after each operation in debug builds):
//   1. inactive <=> no cursor, no fields, no records held.
//   2. The records held that came from the table are consecutive records of the default index:
//      no key twice, and numbered neighbours one number apart.
//   3. Bof() && Eof() => no record held that came from the table; outside insert state the
//      converse holds too (an empty table has both set).
//   4. 0 <= ActiveRecord() < RecordsHeld() whenever a record is held.
//   5. RecordsHeld() <= the buffer count wanted by the clients.
//   6. Modified() only in edit or insert state.
//   7. An inserted record is held only in insert state, and then exactly one.
//
// BOF and EOF: opening and First set BOF; Last and Append set EOF; an attempted move clears
// both, then a move that runs out of records sets the flag of its direction; post, cancel,
// delete, refresh and a jump to a record number re-read around the current record, clearing
// both (or setting both when no record is left).
//
// Leaving an edit (CheckBrowseMode), run first by every move, Edit, Insert, Append and Refresh:
// send check browse mode; in edit or insert state send update record, then Post when Modified,
// else Cancel.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/core/component.h"
#include "data/core/field.h"
#include "data/core/require.h"
#include "engine/cursor.h"

namespace core {

class TDataSource;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

enum class TDataEvent {
  deFieldChange,   // info: the TField*
  deRecordChange,  // whole record
  deDataSetChange,
  deDataSetScroll,  // info: distance moved
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl,  // info: the TField*
};

// The payload of a notification: a field, or a distance.
struct TDataEventInfo {
  TField* field = nullptr;
  int distance = 0;
};

class TDataSet : public TComponent {
 public:
  explicit TDataSet(std::string name = {});
  ~TDataSet() override;

  // Open / close.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  void SetActive(bool active);
  void Open();
  // Drops an edit or insertion without posting, releases the cursor.
  void Close();

  // State.
  TDataSetState State() const { return state_; }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return bof_ && eof_; }
  bool Modified() const { return modified_; }
  bool CanModify() const;
  // True when the table numbers its records: RecordCount and RecNo answer then. The engine may
  // count in the background; its count is taken up at the next notification, so the answer
  // changes only with one and the clients see it when they hear of a change.
  bool IsSequenced() const;
  // The number of records, or -1 when they are not numbered (IsSequenced false).
  std::int64_t RecordCount() const;
  // The current record's number, or -1 when it has none (inserted, or not numbered).
  std::int64_t RecNo() const;
  // Goes to that record number (clamped) with it in the middle of the records held.
  void SetRecNo(std::int64_t recNo);
  // The current record's key; none on an inserted record or an empty table.
  std::optional<engine::RecordKey> CurrentKey() const;
  // Leaves any edit (see CheckBrowseMode), then goes to the record with that key, on the
  // current row where the records around it allow. False, moving nowhere, when it is gone.
  bool GotoKey(const engine::RecordKey& key);
  // One short slice of the engine's background work, for the program's idle time; true while
  // work remains. Never throws and sends nothing.
  bool DoBackgroundSlice();

  // Fields, in field-list order.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(index).get(); }
  TField* FindField(const std::string& name) const;
  // Raises "Field '%s' not found" when there is none.
  TField* FieldByName(const std::string& name) const;

  // Moves.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Returns the distance actually moved.
  int MoveBy(int distance);

  // Changes.
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Leaving an edit: see the header comment.
  void CheckBrowseMode();
  // Sends update record so every client writes its pending change into the record.
  void UpdateRecord();

  // The records held in memory, for the clients that show several (the grid).
  int RecordsHeld() const { return static_cast<int>(buffers_.size()); }
  // REQUIRES: RecordsHeld() > 0.
  int ActiveRecord() const {
    ALMAZI_REQUIRE(RecordsHeld() > 0);
    return active_;
  }
  const engine::Value& BufferValue(int row, const TField* field) const;
  bool BufferIsInserted(int row) const { return buffers_.at(row).inserted; }
  // How many records the clients want held; the dataset keeps that many where records exist.
  int BufferCount() const { return bufferCount_; }
  // The first invariant of the header's list that does not hold, as a sentence; empty when all
  // hold. Asks the engine nothing.
  std::string BrokenInvariant() const;

  // The data sources that broadcast this dataset's notifications.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Recomputes the wanted buffer count from the clients' links and adjusts the records held.
  void UpdateBufferCount();

 protected:
  // Opens the engine cursor; throws EngineError or EDatabaseError.
  virtual std::unique_ptr<engine::Cursor> CreateCursor() = 0;
  engine::Cursor* Cursor() const { return cursor_.get(); }
  // Close for a destructor: what a client or the engine raises in closing stays here. Each
  // derived dataset closes so in its own destructor, while the cursor's owners still exist.
  void CloseQuietly() noexcept;

 private:
  friend class TField;
  struct Buffer {
    engine::Record record;
    bool inserted = false;
  };

  void DataEvent(TDataEvent event, TDataEventInfo info = {});
  // The one writer of the state: see the header comment.
  void EnterState(TDataSetState state, std::optional<TDataEvent> dataEvent);
  // Takes up whether the engine numbers the records now, numbering the records held.
  void TakeUpNumbering();
  void RenumberHeld();
  // Goes to browse after a change that was made; throws `trouble`, or an error of the
  // notification told as `done` ("The record was saved, but ") and what failed.
  void EnterStateAfterChange(const std::string& done, std::string trouble);
  void CheckActive() const;
  void CheckCanModify() const;
  void SetFieldValue(TField* field, const engine::Value& value);
  void MoveField(TField* field, int index);
  void FieldWidthChanged(TField* field);
  // Releases an edit's lock while an error or a close is under way, which a failure to release
  // must not hide; the lock goes with the cursor at the latest.
  void ReleaseLockQuietly(const engine::RecordKey& key) noexcept;
  void DropEdit();

  engine::Record BlankRecord() const;
  // The window primitives: fetch up to n records before (after) the anchor in index order and
  // put them in front of (behind) `window`; each returns how many came. The records prepended
  // number the table records held after them on from their own numbers.
  int PrependBefore(const engine::Record& anchor, int n, std::vector<Buffer>& window) const;
  int AppendAfter(const engine::Record& anchor, int n, std::vector<Buffer>& window) const;
  // Replace the records held (the active one becomes the first, or the last for HoldLast).
  void HoldRecords(std::vector<engine::Record> records);
  void HoldFirstRecords();
  void HoldLastRecords(int n);
  // Whether a record just came from the engine (a post's result, a jump's target) or must be
  // read again before the records around it are.
  enum class TRecordRead { Fresh, ReadAgain };
  // Re-reads the records around the record (or the one that took its place), putting it at
  // the wanted row where records exist; clears both flags, or sets both when none is left.
  // All or nothing: when the engine fails, the records held and the flags stay as they were.
  void ResyncAround(const engine::Record& record, int wantedRow, TRecordRead read);
  // Holds `window` (records known to be consecutive) in place of a re-read that failed.
  void HoldKept(std::vector<Buffer> window, int active);
  void ResizeBuffers();
  void checkInvariants() const;

  std::unique_ptr<engine::Cursor> cursor_;
  std::vector<std::unique_ptr<TField>> fields_;
  std::vector<Buffer> buffers_;
  int active_ = 0;
  int bufferCount_ = 1;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool sequenced_ = false;                        // as of the last notification
  bool appended_ = false;                         // the insertion was an Append
  std::optional<engine::Record> editOriginal_;    // the record as read when Edit began
  std::optional<engine::Record> insertedBefore_;  // the record an Insert went before
  std::vector<TDataSource*> dataSources_;
};

}  // namespace core
