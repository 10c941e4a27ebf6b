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
// Invariants (checkInvariants(), asserted after each operation in debug builds):
//   1. inactive <=> no cursor, no fields, no records held.
//   2. Outside insert state the records held are consecutive records of the default index.
//   3. Bof() && Eof() <=> no record held that came from the table (the table is empty),
//      or an insertion on an empty table.
//   4. 0 <= ActiveRecord() < RecordsHeld() whenever a record is held.
//   5. RecordsHeld() <= the buffer count wanted by the clients.
//   6. Modified() only in edit or insert state.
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
  // True when the table numbers its records: RecordCount and RecNo answer then.
  bool IsSequenced() const;
  std::int64_t RecordCount() const;
  // The current record's number, or -1 when it has none (inserted, or not numbered).
  std::int64_t RecNo() const;
  // Goes to that record number (clamped) with it in the middle of the records held.
  void SetRecNo(std::int64_t recNo);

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
  int ActiveRecord() const { return active_; }
  const engine::Value& BufferValue(int row, const TField* field) const;
  bool BufferIsInserted(int row) const { return buffers_.at(row).inserted; }
  // How many records the clients want held; the dataset keeps that many where records exist.
  int BufferCount() const { return bufferCount_; }

  // The data sources that broadcast this dataset's notifications.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Recomputes the wanted buffer count from the clients' links and adjusts the records held.
  void UpdateBufferCount();

 protected:
  // Opens the engine cursor; throws EngineError or EDatabaseError.
  virtual std::unique_ptr<engine::Cursor> CreateCursor() = 0;
  engine::Cursor* Cursor() const { return cursor_.get(); }

 private:
  friend class TField;
  struct Buffer {
    engine::Record record;
    bool inserted = false;
  };

  void DataEvent(TDataEvent event, TDataEventInfo info = {});
  void SetState(TDataSetState state);
  void CheckActive() const;
  void CheckCanModify() const;
  void SetFieldValue(TField* field, const engine::Value& value);
  void MoveField(TField* field, int index);
  void FieldWidthChanged(TField* field);

  engine::Record BlankRecord() const;
  // Replace the records held (the active one becomes the first, or the last for HoldLast).
  void HoldRecords(std::vector<engine::Record> records);
  void HoldFirstRecords();
  void HoldLastRecords(int n);
  // Ends Insert and Append: insert state, then edit state changed and data set changed.
  void EnterInsert(bool appended);
  // Whether a record just came from the engine (a post's result, a jump's target) or must be
  // read again before the records around it are.
  enum class TRecordRead { Fresh, ReadAgain };
  // Re-reads the records around the record (or the one that took its place), putting it at
  // the wanted row where records exist; clears both flags, or sets both when none is left.
  void ResyncAround(const engine::Record& record, int wantedRow, TRecordRead read);
  void ResizeBuffers();
  void DropEdit();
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
  bool appended_ = false;                         // the insertion was an Append
  std::optional<engine::Record> editOriginal_;    // the record as read when Edit began
  std::optional<engine::Record> insertedBefore_;  // the record an Insert went before
  std::vector<TDataSource*> dataSources_;
};

}  // namespace core
