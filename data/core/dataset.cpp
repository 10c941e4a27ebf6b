/*
 * Keeps a window of consecutive records read through an engine cursor: buffers_ holds at most
 * bufferCount_ of them, the largest count any attached link wants, and active_ marks the current
 * row. Alongside it are the bof_ and eof_ flags and a state of inactive, browse, edit or insert.
 * Moves and changes read records before and after an anchor record, build the new window, then
 * broadcast a notification through each attached TDataSource to its links. An edit keeps the
 * original record and holds the engine's lock on it until post or cancel, while an insert adds a
 * blank buffer marked inserted. Once the cursor numbers records, the numbers held stay
 * consecutive, and checkInvariants verifies the window's rules in checked builds.
 */
#include "data/core/dataset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/exceptions.h"
#include "engine/text_util.h"

namespace core {

namespace {
bool InEditOrInsert(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }
}  // namespace

TDataSet::TDataSet(std::string name) : TComponent(std::move(name)) {}

TDataSet::~TDataSet() {
  // Destroying a dataset closes it without posting; the sources it still broadcasts to stay
  // valid for the close notification, then forget it.
  CloseQuietly();
  // Iterates over a copy, because SetDataSet(nullptr) calls RemoveDataSource, which edits
  // dataSources_.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
    source->SetDataSet(nullptr);
  }
}

// ---- Open / close --------------------------------------------------------------------------

void TDataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TDataSet::Open() {
  if (Active()) {
    return;
  }
  // The cursor, the fields and the first records are built in locals, and members change only
  // after every engine call has succeeded, so a failed open leaves the dataset closed.
  std::unique_ptr<engine::Cursor> cursor = EngineCall([&] { return CreateCursor(); });
  std::vector<std::unique_ptr<TField>> fields;
  const auto& defs = cursor->fields();
  for (size_t i = 0; i < defs.size(); ++i) {
    // Field i gets the cursor's index i as its FieldNo, the index into each record's values.
    fields.push_back(std::make_unique<TField>(this, defs[i], static_cast<int>(i)));
  }
  std::vector<engine::Record> records = EngineCall([&] { return cursor->first(bufferCount_); });

  cursor_ = std::move(cursor);
  fields_ = std::move(fields);
  HoldRecords(std::move(records));
  // An open starts at BOF, and at EOF too when the table is empty.
  bof_ = true;
  eof_ = buffers_.empty();
  EnterState(TDataSetState::dsBrowse, std::nullopt);
}

void TDataSet::Close() {
  if (!Active()) {
    return;
  }
  // A pending edit is dropped without posting, and its lock is released.
  DropEdit();
  buffers_.clear();
  active_ = 0;
  bof_ = eof_ = true;
  cursor_.reset();
  sequenced_ = false;
  EnterState(TDataSetState::dsInactive, std::nullopt);
}

void TDataSet::CloseQuietly() noexcept {
  // Any error from Close is swallowed, so the destructor never throws.
  try {
    Close();
  } catch (...) {
  }
}

void TDataSet::ReleaseLockQuietly(const engine::RecordKey& key) noexcept {
  try {
    EngineCall([&] { cursor_->unlock(key); });
  } catch (...) {
  }
}

// Drops an edit or insertion without posting, releasing the record lock.
void TDataSet::DropEdit() {
  // Only edit state holds a record lock; an insert never took one.
  if (state_ == TDataSetState::dsEdit && editOriginal_ && cursor_) {
    ReleaseLockQuietly(editOriginal_->key);
  }
  editOriginal_.reset();
  insertedBefore_.reset();
  appended_ = false;
}

// ---- Questions ------------------------------------------------------------------------------

bool TDataSet::CanModify() const { return cursor_ && cursor_->canModify(); }

bool TDataSet::IsSequenced() const { return cursor_ && sequenced_; }

bool TDataSet::DoBackgroundSlice() {
  if (!cursor_) {
    return false;
  }
  try {
    // Returns true while the cursor has more background work; any error ends the slices by
    // returning false.
    const bool more = EngineCall([&] { return cursor_->backgroundSlice(); });
    if (cursor_->takeNumberingCorrected()) {
      RenumberHeld();
    }
    return more;
  } catch (...) {
    return false;
  }
}

// The records held keep their places (the current one too); only their numbers change.
void TDataSet::RenumberHeld() {
  if (!sequenced_) {
    return;  // numbered when the numbering is taken up
  }
  // A blank has no number: numbering starts at the first table record and skips blanks. With A, a
  // blank and B held and A at 7, A stays 7 and B becomes 8.
  auto first = std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.inserted; });
  if (first != buffers_.end()) {
    std::int64_t n = EngineCall([&] { return cursor_->recNoOf(first->record.key); });
    for (auto it = first; it != buffers_.end(); ++it) {
      if (!it->inserted) {
        it->record.recNo = n++;
      }
    }
  }
  // The count may have changed too: the clients show both again. An edit under way hears of it
  // at its next notification.
  if (state_ == TDataSetState::dsBrowse) {
    DataEvent(TDataEvent::deDataSetChange);
  }
}

// Runs before every broadcast. If recNoOf fails, sequenced_ stays false and the step is tried
// again at the next notification.
void TDataSet::TakeUpNumbering() {
  const bool numbered = cursor_ && cursor_->numbersRecords();
  if (numbered == sequenced_) {
    return;
  }
  if (numbered) {
    // Records read before the count came have no numbers: number them from the first one.
    auto first = std::find_if(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return !b.inserted; });
    if (first != buffers_.end() &&
        std::any_of(first, buffers_.end(), [](const Buffer& b) { return !b.inserted && b.record.recNo <= 0; })) {
      std::int64_t n = 0;
      try {
        n = EngineCall([&] { return cursor_->recNoOf(first->record.key); });
      } catch (...) {
        return;  // taken up at a later notification
      }
      for (auto it = first; it != buffers_.end(); ++it) {
        if (!it->inserted) {
          it->record.recNo = n++;
        }
      }
    }
  }
  sequenced_ = numbered;
}

std::int64_t TDataSet::RecordCount() const {
  if (!IsSequenced()) {
    // -1 means the count is not known because the cursor does not number records.
    return -1;
  }
  return EngineCall([&] { return cursor_->recordCount(); });
}

std::int64_t TDataSet::RecNo() const {
  // -1 when there is no number: unsequenced, nothing held, inserting, or a record held without
  // one.
  if (!IsSequenced() || buffers_.empty() || state_ == TDataSetState::dsInsert) {
    return -1;
  }
  std::int64_t n = buffers_[active_].record.recNo;
  return n > 0 ? n : -1;
}

TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& f : fields_) {
    // Matches ignoring case and returns the first match in the current field order, which
    // MoveField can change.
    if (engine::equalsIgnoringCase(f->FieldName(), name)) {
      return f.get();
    }
  }
  return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) {
    DatabaseError("Field '" + name + "' not found", this);
  }
  return field;
}

const engine::Value& TDataSet::BufferValue(int row, const TField* field) const {
  // Indexed by FieldNo rather than Index, since values keep the cursor's order after MoveField.
  return buffers_.at(row).record.values.at(field->FieldNo());
}

void TDataSet::CheckActive() const {
  if (!Active()) {
    DatabaseError("Cannot perform this operation on a closed dataset", this);
  }
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) {
    DatabaseError("Cannot modify a read-only dataset", this);
  }
}

// ---- Moves ----------------------------------------------------------------------------------

void TDataSet::First() {
  CheckActive();
  // Any pending edit is posted or cancelled before a move.
  CheckBrowseMode();
  HoldFirstRecords();
  bof_ = true;
  eof_ = buffers_.empty();
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  // The last bufferCount_ records are held, with the active row on the last one.
  HoldLastRecords(bufferCount_);
  eof_ = true;
  bof_ = buffers_.empty();
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  // Moving forward at EOF, back at BOF, or by 0 returns 0 without a notification.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) {
    return 0;
  }
  bof_ = eof_ = false;
  const int heldBefore = RecordsHeld();
  int moved = 0;
  if (distance > 0) {
    // Moves within the window first. With 5 held, active 3 and distance 4, it moves 1, then reads
    // 3 after the last record; if all 3 come, 8 are held, the 3 extra leave the front, and active
    // is 4.
    moved = std::min(distance, RecordsHeld() - 1 - active_);
    active_ += moved;
    if (moved < distance) {
      moved += AppendAfter(buffers_.back().record, distance - moved, buffers_);
      active_ = RecordsHeld() - 1;
      const int excess = RecordsHeld() - bufferCount_;
      if (excess > 0) {
        buffers_.erase(buffers_.begin(), buffers_.begin() + excess);
        active_ -= excess;
      }
      // EOF is set only when the table ran out before the full distance was covered.
      eof_ = moved < distance;
    }
  } else {
    const int want = -distance;
    moved = std::min(want, active_);
    active_ -= moved;
    if (moved < want) {
      moved += PrependBefore(buffers_.front().record, want - moved, buffers_);
      active_ = 0;
      if (RecordsHeld() > bufferCount_) {
        // Going back, the window is trimmed from its end, and the active row is the first.
        buffers_.resize(bufferCount_);
      }
      bof_ = moved < want;
    }
    moved = -moved;
  }
  checkInvariants();
  // A window of a different size is reported as a whole change; otherwise a scroll by the signed
  // distance lets clients shift their rows.
  if (RecordsHeld() != heldBefore) {
    DataEvent(TDataEvent::deDataSetChange);
  } else {
    DataEvent(TDataEvent::deDataSetScroll, {nullptr, moved});
  }
  return moved;
}

void TDataSet::SetRecNo(std::int64_t recNo) {
  CheckActive();
  CheckBrowseMode();
  // Nothing happens when records are not numbered or the current record already has that number.
  if (!IsSequenced() || recNo == RecNo()) {
    return;
  }
  auto record = EngineCall([&] { return cursor_->atRecNo(recNo); });
  if (!record) {
    return;
  }
  // The found record goes mid-window: with bufferCount_ 10 it lands on row 5.
  ResyncAround(*record, bufferCount_ / 2, TRecordRead::Fresh);
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

std::optional<engine::RecordKey> TDataSet::CurrentKey() const {
  if (buffers_.empty() || buffers_[active_].inserted) {
    return std::nullopt;
  }
  return buffers_[active_].record.key;
}

bool TDataSet::GotoKey(const engine::RecordKey& key) {
  CheckActive();
  CheckBrowseMode();
  auto record = EngineCall([&] { return cursor_->read(key); });
  if (!record) {
    return false;
  }
  // A read gives recNo 0 when it carries no number, so the cursor is asked for one.
  if (record->recNo == 0) {
    record->recNo = EngineCall([&] { return cursor_->recNoOf(key); });
  }
  // The record keeps the row the active record was on.
  ResyncAround(*record, active_, TRecordRead::Fresh);
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
  return true;
}

// ---- Changes --------------------------------------------------------------------------------

engine::Record TDataSet::BlankRecord() const {
  engine::Record r;
  // The record gets one default, empty value per field of the cursor.
  r.values.resize(cursor_->fields().size());
  return r;
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  Buffer blank{BlankRecord(), true};
  insertedBefore_.reset();
  if (buffers_.empty()) {
    buffers_.push_back(std::move(blank));
    active_ = 0;
  } else {
    // The blank goes in at the active row, ahead of the current record, which is kept as
    // insertedBefore_ so Cancel can return to it.
    insertedBefore_ = buffers_[active_].record;
    buffers_.insert(buffers_.begin() + active_, std::move(blank));
    if (RecordsHeld() > bufferCount_) {
      // When the window is over its size, its last record drops.
      buffers_.pop_back();
    }
  }
  appended_ = false;
  EnterState(TDataSetState::dsInsert, TDataEvent::deDataSetChange);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  // bufferCount_ - 1 records plus the blank fill the window, with the blank active.
  HoldLastRecords(bufferCount_ - 1);
  buffers_.push_back({BlankRecord(), true});
  active_ = RecordsHeld() - 1;
  bof_ = false;
  eof_ = true;
  appended_ = true;
  EnterState(TDataSetState::dsInsert, TDataEvent::deDataSetChange);
}

void TDataSet::Edit() {
  CheckActive();
  // Edit during edit or insert does nothing, and Edit on an empty dataset becomes Insert.
  if (InEditOrInsert(state_)) {
    return;
  }
  if (IsEmpty()) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  engine::Record& current = buffers_[active_].record;
  // The record is locked first and then re-read, so the edit starts from the stored values; any
  // failure after locking releases the lock.
  EngineCall([&] { cursor_->lock(current.key); });
  std::optional<engine::Record> fresh;
  try {
    fresh = EngineCall([&] { return cursor_->read(current.key); });
  } catch (...) {
    ReleaseLockQuietly(current.key);
    throw;
  }
  if (!fresh) {
    ReleaseLockQuietly(current.key);
    // A record deleted since it was read releases the lock and throws kErrRecordDeleted.
    throw EDBEngineError(engine::EngineError(engine::kErrRecordDeleted, engine::kTextRecordDeleted, cursor_->context()));
  }
  // The fresh read may carry no number, so the held one is kept.
  fresh->recNo = current.recNo;
  current = *fresh;
  editOriginal_ = *fresh;
  EnterState(TDataSetState::dsEdit, TDataEvent::deRecordChange);
}

void TDataSet::Post() {
  CheckActive();
  // Clients first write their pending values into the buffer.
  UpdateRecord();
  if (!InEditOrInsert(state_)) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  for (const auto& f : fields_) {
    // The first required field that is null gets the focus and the post throws, leaving the edit
    // or insert in place.
    if (f->Required() && f->IsNull()) {
      DataEvent(TDataEvent::deFocusControl, {f.get(), 0});
      DatabaseError("Field '" + f->DisplayLabel() + "' must have a value");
    }
  }
  Buffer& current = buffers_[active_];
  engine::Record stored;
  std::optional<engine::RecordKey> lock;
  if (state_ == TDataSetState::dsInsert) {
    stored = EngineCall([&] { return cursor_->insert(current.record.values); });
  } else {
    stored = EngineCall([&] { return cursor_->update(*editOriginal_, current.record.values); });
    lock = editOriginal_->key;
  }
  // The record is written: whatever fails from here, the post has happened and the dataset
  // goes to browse on the written record, and any message says so.
  editOriginal_.reset();
  insertedBefore_.reset();
  appended_ = false;
  std::string trouble;
  if (lock) {
    try {
      EngineCall([&] { cursor_->unlock(*lock); });
    } catch (const std::exception& e) {
      trouble = std::string("The record was saved, but its lock could not be released: ") + e.what();
    }
  }
  try {
    ResyncAround(stored, active_, TRecordRead::Fresh);
  } catch (const std::exception& e) {
    // If the window cannot be rebuilt, it becomes just the stored record.
    HoldKept({{stored, false}}, 0);
    trouble = std::string("The record was saved, but the table could not be read again: ") + e.what();
  }
  // Browse is entered first, and any trouble is then thrown as EDatabaseError.
  EnterStateAfterChange("The record was saved, but ", trouble);
}

// Browse after a change that was made: an error of the notification (a query re-run on the
// change failing, say) is told as what became of the change's aftermath, never as its failure.
void TDataSet::EnterStateAfterChange(const std::string& done, std::string trouble) {
  try {
    EnterState(TDataSetState::dsBrowse, TDataEvent::deDataSetChange);
  } catch (const std::exception& e) {
    // A failed broadcast is reported only when nothing else went wrong, so the first trouble wins.
    if (trouble.empty()) {
      trouble = done + "not every view of the table could be brought up to date: " + e.what();
    }
  }
  if (!trouble.empty()) {
    throw EDatabaseError(trouble);
  }
}

void TDataSet::Cancel() {
  CheckActive();
  if (!InEditOrInsert(state_)) {
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  const bool wasAppend = appended_;
  // The anchor is the record the blank was inserted before, or the edited record's original; it is
  // empty for an insert into an empty window.
  const std::optional<engine::Record> anchor = state_ == TDataSetState::dsInsert ? insertedBefore_ : editOriginal_;
  const int row = active_;
  // Should the re-read fail: the records held as they were before the change.
  std::vector<Buffer> kept = buffers_;
  int keptActive = active_;
  if (state_ == TDataSetState::dsInsert) {
    kept.erase(kept.begin() + active_);
    keptActive = std::min(keptActive, static_cast<int>(kept.size()) - 1);
  } else {
    kept[active_].record = *editOriginal_;
  }
  // The lock is released before the re-read.
  DropEdit();
  try {
    if (wasAppend) {
      // Back to the last record, re-read: both flags clear while records remain.
      HoldLastRecords(bufferCount_);
      bof_ = eof_ = buffers_.empty();
    } else if (anchor) {
      // ReadAgain, because the anchor may have changed or been deleted in the meantime.
      ResyncAround(*anchor, row, TRecordRead::ReadAgain);
    } else {
      // An insertion on an empty table (or before nothing held): re-read from the start.
      HoldFirstRecords();
      bof_ = eof_ = buffers_.empty();
    }
  } catch (...) {
    // If the re-read fails, the kept window is restored and browse entered before the error is
    // rethrown.
    HoldKept(std::move(kept), keptActive);
    EnterState(TDataSetState::dsBrowse, TDataEvent::deDataSetChange);
    throw;
  }
  EnterState(TDataSetState::dsBrowse, TDataEvent::deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting during an insert just cancels the blank.
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) {
    DatabaseError("Cannot perform this operation on an empty dataset", this);
  }
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  // During an edit the original is removed, since the buffer holds unsaved values.
  const engine::Record target =
      state_ == TDataSetState::dsEdit && editOriginal_ ? *editOriginal_ : buffers_[active_].record;
  EngineCall([&] { return cursor_->remove(target); });
  DropEdit();
  std::string trouble;
  try {
    // ReadAgain finds the record gone, so the one after it, or else the one before, takes its
    // place.
    ResyncAround(target, active_, TRecordRead::ReadAgain);
  } catch (const std::exception& e) {
    // The records held but the deleted one are still consecutive.
    std::vector<Buffer> kept = buffers_;
    kept.erase(kept.begin() + active_);
    // With 5 held and active 4, kept has 4 records and the active row becomes 3.
    HoldKept(std::move(kept), std::min(active_, RecordsHeld() - 2));
    trouble = std::string("The record was deleted, but the table could not be read again: ") + e.what();
  }
  EnterStateAfterChange("The record was deleted, but ", trouble);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  EngineCall([&] { cursor_->refresh(); });
  if (buffers_.empty()) {
    HoldFirstRecords();
    bof_ = eof_ = buffers_.empty();
  } else {
    // After the refresh, the window is rebuilt around the current record on the same row.
    ResyncAround(buffers_[active_].record, active_, TRecordRead::ReadAgain);
  }
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  // An edit is posted if a field changed and cancelled otherwise. Clients have by then had
  // deCheckBrowseMode and deUpdateRecord to commit their values.
  if (InEditOrInsert(state_)) {
    UpdateRecord();
    if (modified_) {
      Post();
    } else {
      Cancel();
    }
  }
}

void TDataSet::UpdateRecord() {
  if (!InEditOrInsert(state_)) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  DataEvent(TDataEvent::deUpdateRecord);
}

// ---- Field changes --------------------------------------------------------------------------

void TDataSet::SetFieldValue(TField* field, const engine::Value& value) {
  if (!InEditOrInsert(state_)) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  if (!field->CanModify()) {
    DatabaseError("Field '" + field->DisplayLabel() + "' cannot be modified", this);
  }
  // modified_ makes CheckBrowseMode post rather than cancel.
  buffers_[active_].record.values.at(field->FieldNo()) = value;
  modified_ = true;
  DataEvent(TDataEvent::deFieldChange, {field, 0});
}

void TDataSet::MoveField(TField* field, int index) {
  const int from = field->Index();
  index = std::clamp(index, 0, FieldCount() - 1);
  // A field whose Index is negative leaves the order unchanged.
  if (from < 0 || from == index) {
    return;
  }
  // The unique_ptr is moved out before the erase; the TField object itself stays the same, so
  // pointers to it remain valid.
  auto owned = std::move(fields_[from]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + index, std::move(owned));
  DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::FieldWidthChanged(TField*) { DataEvent(TDataEvent::deLayoutChange); }

// ---- Records held ---------------------------------------------------------------------------

int TDataSet::PrependBefore(const engine::Record& anchor, int n, std::vector<Buffer>& window) const {
  if (n <= 0) {
    return 0;  // no round trip for nothing
  }
  std::vector<engine::Record> records = EngineCall([&] { return cursor_->before(anchor, n); });
  const int got = static_cast<int>(records.size());
  // The batch goes ahead of the old first record, in the order before() returns it.
  window.insert(window.begin(), records.size(), Buffer{});
  for (int i = 0; i < got; ++i) {
    window[i].record = std::move(records[i]);
  }
  // A batch that came short starts the table and is numbered from 1: the records after it
  // follow on from it, even where another program's changes made their numbers drift.
  if (got > 0 && window[got - 1].record.recNo > 0) {
    std::int64_t next = window[got - 1].record.recNo + 1;
    for (size_t i = got; i < window.size(); ++i) {
      if (!window[i].inserted) {
        window[i].record.recNo = next++;
      }
    }
  }
  return got;
}

int TDataSet::AppendAfter(const engine::Record& anchor, int n, std::vector<Buffer>& window) const {
  if (n <= 0) {
    return 0;
  }
  std::vector<engine::Record> records = EngineCall([&] { return cursor_->after(anchor, n); });
  for (auto& r : records) {
    window.push_back({std::move(r), false});
  }
  return static_cast<int>(records.size());
}

void TDataSet::HoldRecords(std::vector<engine::Record> records) {
  buffers_.clear();
  for (auto& r : records) {
    buffers_.push_back({std::move(r), false});
  }
  active_ = 0;
}

void TDataSet::HoldFirstRecords() {
  HoldRecords(EngineCall([&] { return cursor_->first(bufferCount_); }));
}

void TDataSet::HoldLastRecords(int n) {
  // n of 0 or below holds nothing without an engine call; the active row is the last one held.
  HoldRecords(n > 0 ? EngineCall([&] { return cursor_->last(n); }) : std::vector<engine::Record>{});
  active_ = std::max(0, RecordsHeld() - 1);
}

void TDataSet::HoldKept(std::vector<Buffer> window, int active) {
  buffers_ = std::move(window);
  // The active row is clamped into the window, and both flags are set only when the window is
  // empty.
  active_ = std::clamp(active, 0, std::max(0, RecordsHeld() - 1));
  bof_ = eof_ = buffers_.empty();
}

void TDataSet::ResyncAround(const engine::Record& record, int wantedRow, TRecordRead read) {
  // Fresh uses the record as given; ReadAgain re-reads it by key and may find it gone.
  std::optional<engine::Record> current = read == TRecordRead::Fresh
                                              ? std::optional<engine::Record>(record)
                                              : EngineCall([&] { return cursor_->read(record.key); });
  if (current) {
    if (current->recNo == 0) {
      // A read without a number keeps the anchor's number.
      current->recNo = record.recNo;
    }
  } else {
    // The record is gone: the one that followed it takes its place and its number, else the
    // one before it.
    auto next = EngineCall([&] { return cursor_->after(record, 1); });
    if (!next.empty()) {
      current = next.front();
      if (record.recNo > 0) {
        // The follower now stands where the removed record stood, so it takes that number.
        current->recNo = record.recNo;
      }
    } else {
      auto prev = EngineCall([&] { return cursor_->before(record, 1); });
      if (!prev.empty()) {
        current = prev.back();
      }
    }
  }
  if (!current) {
    buffers_.clear();
    active_ = 0;
    bof_ = eof_ = true;
    return;
  }
  // Built aside and held only once every read has succeeded.
  wantedRow = std::clamp(wantedRow, 0, bufferCount_ - 1);
  std::vector<Buffer> window{{std::move(*current), false}};
  int active = PrependBefore(window.back().record, wantedRow, window);
  const int after = AppendAfter(window.back().record, bufferCount_ - 1 - active, window);
  const int shortBy = bufferCount_ - 1 - active - after;
  // Only when the before side gave all it was asked for; a short batch means the table's start is
  // already held.
  if (shortBy > 0 && active == wantedRow) {
    active += PrependBefore(window.front().record, shortBy, window);
  }
  buffers_ = std::move(window);
  active_ = active;
  bof_ = eof_ = false;
}

void TDataSet::UpdateBufferCount() {
  // At least 1 even with no links; otherwise the largest count of any link of any source.
  int wanted = 1;
  for (TDataSource* source : dataSources_) {
    for (TDataLink* link : source->DataLinks()) {
      wanted = std::max(wanted, link->BufferCount());
    }
  }
  if (wanted == bufferCount_) {
    return;
  }
  bufferCount_ = wanted;
  // A closed dataset only stores the count and uses it at the next open.
  if (Active()) {
    ResizeBuffers();
    checkInvariants();
  }
}

// Grows the window after the last record held (then before the first), or shrinks it from
// the end, keeping the active record held.
void TDataSet::ResizeBuffers() {
  if (buffers_.empty()) {
    // An empty window is refilled only in browse state.
    if (state_ == TDataSetState::dsBrowse) {
      HoldFirstRecords();
    }
    return;
  }
  while (RecordsHeld() > bufferCount_) {
    // The window shrinks from its end unless the active record is last, in which case it shrinks
    // from the front, so the active record stays held.
    if (active_ < RecordsHeld() - 1) {
      buffers_.pop_back();
    } else {
      buffers_.erase(buffers_.begin());
      --active_;
    }
  }
  // Grow after the last record that came from the table; nothing follows an appended one.
  const bool endsInBlank = buffers_.back().inserted;
  const int lastFromTable = RecordsHeld() - 1 - (endsInBlank ? 1 : 0);
  // With a blank last, reading continues after the table record before the blank; with an appended
  // blank, nothing is read after it.
  if (RecordsHeld() < bufferCount_ && lastFromTable >= 0 && !(endsInBlank && appended_)) {
    AppendAfter(buffers_[lastFromTable].record, bufferCount_ - RecordsHeld(), buffers_);
  }
  if (RecordsHeld() < bufferCount_ && !buffers_.front().inserted) {
    // Then the window fills toward the start, shifting the active row by the number read, but
    // never before a blank at the front.
    active_ += PrependBefore(buffers_.front().record, bufferCount_ - RecordsHeld(), buffers_);
  }
}

// ---- Notifications --------------------------------------------------------------------------

void TDataSet::EnterState(TDataSetState state, std::optional<TDataEvent> dataEvent) {
  const bool changed = state_ != state;
  state_ = state;
  // Entering any state clears modified_.
  modified_ = false;
  if (state == TDataSetState::dsInactive) {
    // The clients hear of the close while the fields still exist, then the fields go.
    try {
      DataEvent(TDataEvent::deUpdateState);
    } catch (...) {
      // The fields go even if a client throws on the close.
      fields_.clear();
      throw;
    }
    fields_.clear();
    checkInvariants();
    return;
  }
  checkInvariants();
  if (changed) {
    // deUpdateState is sent only when the state actually changed; the optional event is always
    // sent.
    DataEvent(TDataEvent::deUpdateState);
  }
  if (dataEvent) {
    DataEvent(*dataEvent);
  }
}

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  // Numbers are taken up before every broadcast, so clients see them.
  TakeUpNumbering();
  // Iterates over a copy, since a handler may detach a source.
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
    source->NotifyDataLinks(event, info);
  }
}

void TDataSet::AddDataSource(TDataSource* source) {
  // A source already in the list is not added twice; the buffer count is recomputed either way.
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end()) {
    dataSources_.push_back(source);
  }
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
  UpdateBufferCount();
}

// ---- Invariants -----------------------------------------------------------------------------

std::string TDataSet::BrokenInvariant() const {
  // Returns the first rule broken, prefixed with its number, or an empty string when all hold.
  if (state_ == TDataSetState::dsInactive) {
    return cursor_ || !fields_.empty() || !buffers_.empty() ? "1: a closed dataset holds a cursor, fields or records"
                                                            : "";
  }
  if (!cursor_) {
    return "1: an open dataset has no cursor";
  }
  int inserted = 0;
  int fromTable = 0;
  const Buffer* previous = nullptr;  // the previous record from the table
  for (const Buffer& b : buffers_) {
    if (b.inserted) {
      ++inserted;
      continue;
    }
    ++fromTable;
    // Each table record is compared with every one before it, so a key held twice is found.
    for (const Buffer& other : buffers_) {
      if (&other == &b) {
        break;
      }
      if (!other.inserted && other.record.key == b.record.key) {
        return "2: a record is held twice";
      }
    }
    // Numbers are compared only between neighbouring table records that both have one, with blanks
    // skipped.
    if (previous != nullptr && previous->record.recNo > 0 && b.record.recNo > 0 &&
        b.record.recNo != previous->record.recNo + 1) {
      return "2: the numbers of neighbouring records held are not one apart";
    }
    previous = &b;
  }
  if (bof_ && eof_ && fromTable > 0) {
    return "3: BOF and EOF are both set while records are held";
  }
  if (fromTable == 0 && state_ != TDataSetState::dsInsert && !(bof_ && eof_)) {
    return "3: no record is held but BOF or EOF is clear";
  }
  if (!buffers_.empty() && (active_ < 0 || active_ >= RecordsHeld())) {
    return "4: the active record is not one of those held";
  }
  // A window of one is always allowed.
  if (RecordsHeld() > std::max(bufferCount_, 1)) {
    return "5: more records are held than the clients want";
  }
  if (modified_ && !InEditOrInsert(state_)) {
    return "6: Modified outside edit or insert state";
  }
  // Insert state needs exactly one blank, and it must be the active row; any other state needs
  // none.
  if (state_ == TDataSetState::dsInsert ? inserted != 1 || !buffers_[active_].inserted : inserted != 0) {
    return "7: the inserted record does not match the state";
  }
  return {};
}

void TDataSet::checkInvariants() const {
#if ALMAZI_CHECKED
  const std::string broken = BrokenInvariant();
  if (!broken.empty()) {
    std::fprintf(stderr, "%s: dataset invariant %s\n", Name().c_str(), broken.c_str());
    std::abort();
  }
#endif
}

}  // namespace core
