#include "data/core/dataset.h"

#include <algorithm>
#include <cassert>

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/exceptions.h"
#include "engine/text_util.h"

namespace core {

namespace {
bool InEditOrInsert(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

// The cursor's fetches, asked for no records at all, answer none without a round trip.
std::vector<engine::Record> After(engine::Cursor& c, const engine::Record& anchor, int n) {
  return n > 0 ? EngineCall([&] { return c.after(anchor, n); }) : std::vector<engine::Record>{};
}
std::vector<engine::Record> Before(engine::Cursor& c, const engine::Record& anchor, int n) {
  return n > 0 ? EngineCall([&] { return c.before(anchor, n); }) : std::vector<engine::Record>{};
}
std::vector<engine::Record> LastRecords(engine::Cursor& c, int n) {
  return n > 0 ? EngineCall([&] { return c.last(n); }) : std::vector<engine::Record>{};
}
}  // namespace

TDataSet::TDataSet(std::string name) : TComponent(std::move(name)) {}

TDataSet::~TDataSet() {
  // Destroying a dataset closes it without posting; the sources it still broadcasts to stay
  // valid for the close notification, then forget it.
  try {
    Close();
  } catch (...) {
  }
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
  std::unique_ptr<engine::Cursor> cursor = EngineCall([&] { return CreateCursor(); });
  std::vector<std::unique_ptr<TField>> fields;
  const auto& defs = cursor->fields();
  for (size_t i = 0; i < defs.size(); ++i) {
    fields.push_back(std::make_unique<TField>(this, defs[i], static_cast<int>(i)));
  }
  std::vector<engine::Record> records = EngineCall([&] { return cursor->first(bufferCount_); });

  cursor_ = std::move(cursor);
  fields_ = std::move(fields);
  HoldRecords(std::move(records));
  bof_ = true;
  eof_ = buffers_.empty();
  modified_ = false;
  SetState(TDataSetState::dsBrowse);
  checkInvariants();
}

void TDataSet::Close() {
  if (!Active()) {
    return;
  }
  DropEdit();
  buffers_.clear();
  active_ = 0;
  bof_ = eof_ = true;
  modified_ = false;
  state_ = TDataSetState::dsInactive;
  cursor_.reset();
  // The clients hear of the close while the fields still exist, then the fields go.
  try {
    DataEvent(TDataEvent::deUpdateState);
  } catch (...) {
    fields_.clear();
    throw;
  }
  fields_.clear();
  checkInvariants();
}

// Drops an edit or insertion without posting, releasing the record lock.
void TDataSet::DropEdit() {
  if (state_ == TDataSetState::dsEdit && editOriginal_ && cursor_) {
    try {
      cursor_->unlock(editOriginal_->key);
    } catch (...) {
    }
  }
  editOriginal_.reset();
  insertedBefore_.reset();
  appended_ = false;
}

// ---- Questions ------------------------------------------------------------------------------

bool TDataSet::CanModify() const { return cursor_ && cursor_->canModify(); }

bool TDataSet::IsSequenced() const { return cursor_ && cursor_->numbersRecords(); }

std::int64_t TDataSet::RecordCount() const {
  if (!IsSequenced()) {
    return -1;
  }
  return EngineCall([&] { return cursor_->recordCount(); });
}

std::int64_t TDataSet::RecNo() const {
  if (!IsSequenced() || buffers_.empty() || state_ == TDataSetState::dsInsert) {
    return -1;
  }
  std::int64_t n = buffers_[active_].record.recNo;
  return n > 0 ? n : -1;
}

TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& f : fields_) {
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
  HoldLastRecords(bufferCount_);
  eof_ = true;
  bof_ = buffers_.empty();
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) {
    return 0;
  }
  bof_ = eof_ = false;
  const int heldBefore = RecordsHeld();
  int moved = 0;
  if (distance > 0) {
    const int inWindow = std::min(distance, RecordsHeld() - 1 - active_);
    active_ += inWindow;
    moved = inWindow;
    if (moved < distance) {
      auto more = After(*cursor_, buffers_.back().record, distance - moved);
      for (auto& r : more) {
        buffers_.push_back({std::move(r), false});
      }
      moved += static_cast<int>(more.size());
      active_ = RecordsHeld() - 1;
      const int excess = RecordsHeld() - bufferCount_;
      if (excess > 0) {
        buffers_.erase(buffers_.begin(), buffers_.begin() + excess);
        active_ -= excess;
      }
      if (moved < distance) {
        eof_ = true;
      }
    }
  } else {
    const int want = -distance;
    const int inWindow = std::min(want, active_);
    active_ -= inWindow;
    moved = inWindow;
    if (moved < want) {
      auto more = Before(*cursor_, buffers_.front().record, want - moved);
      const int got = static_cast<int>(more.size());
      std::vector<Buffer> prefix;
      for (auto& r : more) {
        prefix.push_back({std::move(r), false});
      }
      buffers_.insert(buffers_.begin(), std::make_move_iterator(prefix.begin()), std::make_move_iterator(prefix.end()));
      moved += got;
      active_ = 0;
      if (RecordsHeld() > bufferCount_) {
        buffers_.resize(bufferCount_);
      }
      if (moved < want) {
        bof_ = true;
      }
    }
    moved = -moved;
  }
  checkInvariants();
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
  if (!IsSequenced() || recNo == RecNo()) {
    return;
  }
  auto record = EngineCall([&] { return cursor_->atRecNo(recNo); });
  if (!record) {
    return;
  }
  ResyncAround(*record, bufferCount_ / 2, TRecordRead::Fresh);
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- Changes --------------------------------------------------------------------------------

engine::Record TDataSet::BlankRecord() const {
  engine::Record r;
  r.values.resize(cursor_->fields().size());
  return r;
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  Buffer blank{BlankRecord(), true};
  insertedBefore_.reset();
  if (!buffers_.empty()) {
    insertedBefore_ = buffers_[active_].record;
  }
  if (buffers_.empty()) {
    buffers_.push_back(std::move(blank));
    active_ = 0;
  } else {
    buffers_.insert(buffers_.begin() + active_, std::move(blank));
    if (RecordsHeld() > bufferCount_) {
      buffers_.pop_back();
    }
  }
  EnterInsert(false);
}

void TDataSet::EnterInsert(bool appended) {
  appended_ = appended;
  state_ = TDataSetState::dsInsert;
  modified_ = false;
  checkInvariants();
  DataEvent(TDataEvent::deUpdateState);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  HoldLastRecords(bufferCount_ - 1);
  buffers_.push_back({BlankRecord(), true});
  active_ = RecordsHeld() - 1;
  bof_ = false;
  eof_ = true;
  EnterInsert(true);
}

void TDataSet::Edit() {
  CheckActive();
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
  EngineCall([&] { cursor_->lock(current.key); });
  std::optional<engine::Record> fresh;
  try {
    fresh = EngineCall([&] { return cursor_->read(current.key); });
  } catch (...) {
    cursor_->unlock(current.key);
    throw;
  }
  if (!fresh) {
    cursor_->unlock(current.key);
    throw EDBEngineError(engine::EngineError(engine::kErrRecordDeleted, "Record/key deleted.", Name()));
  }
  fresh->recNo = current.recNo;
  current = *fresh;
  editOriginal_ = *fresh;
  state_ = TDataSetState::dsEdit;
  modified_ = false;
  checkInvariants();
  DataEvent(TDataEvent::deUpdateState);
  DataEvent(TDataEvent::deRecordChange);
}

void TDataSet::Post() {
  CheckActive();
  UpdateRecord();
  if (!InEditOrInsert(state_)) {
    DatabaseError("Dataset not in edit or insert mode", this);
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  for (const auto& f : fields_) {
    if (f->Required() && f->IsNull()) {
      DataEvent(TDataEvent::deFocusControl, {f.get(), 0});
      DatabaseError("Field '" + f->DisplayLabel() + "' must have a value");
    }
  }
  Buffer& current = buffers_[active_];
  engine::Record stored;
  if (state_ == TDataSetState::dsInsert) {
    stored = EngineCall([&] { return cursor_->insert(current.record.values); });
  } else {
    stored = EngineCall([&] { return cursor_->update(*editOriginal_, current.record.values); });
    cursor_->unlock(editOriginal_->key);
  }
  editOriginal_.reset();
  insertedBefore_.reset();
  appended_ = false;
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  ResyncAround(stored, active_, TRecordRead::Fresh);
  checkInvariants();
  DataEvent(TDataEvent::deUpdateState);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Cancel() {
  CheckActive();
  if (!InEditOrInsert(state_)) {
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode);
  const bool wasInsert = state_ == TDataSetState::dsInsert;
  const bool wasAppend = appended_;
  std::optional<engine::Record> anchor = wasInsert ? insertedBefore_ : editOriginal_;
  const int row = active_;
  DropEdit();
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  if (wasAppend) {
    // Back to the last record, re-read: both flags clear while records remain.
    HoldLastRecords(bufferCount_);
    bof_ = eof_ = buffers_.empty();
  } else if (anchor) {
    ResyncAround(*anchor, row, TRecordRead::ReadAgain);
  } else {
    // An insertion on an empty table (or before nothing held): re-read from the start.
    HoldFirstRecords();
    bof_ = eof_ = buffers_.empty();
  }
  checkInvariants();
  DataEvent(TDataEvent::deUpdateState);
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) {
    DatabaseError("Cannot perform this operation on an empty dataset", this);
  }
  CheckCanModify();
  DataEvent(TDataEvent::deCheckBrowseMode);
  const engine::Record target =
      state_ == TDataSetState::dsEdit && editOriginal_ ? *editOriginal_ : buffers_[active_].record;
  EngineCall([&] { return cursor_->remove(target); });
  const bool wasEdit = state_ == TDataSetState::dsEdit;
  DropEdit();
  state_ = TDataSetState::dsBrowse;
  modified_ = false;
  ResyncAround(target, active_, TRecordRead::ReadAgain);
  checkInvariants();
  if (wasEdit) {
    DataEvent(TDataEvent::deUpdateState);
  }
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  EngineCall([&] { cursor_->refresh(); });
  if (buffers_.empty()) {
    HoldFirstRecords();
    bof_ = eof_ = buffers_.empty();
  } else {
    ResyncAround(buffers_[active_].record, active_, TRecordRead::ReadAgain);
  }
  checkInvariants();
  DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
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
  buffers_[active_].record.values.at(field->FieldNo()) = value;
  modified_ = true;
  DataEvent(TDataEvent::deFieldChange, {field, 0});
}

void TDataSet::MoveField(TField* field, int index) {
  const int from = field->Index();
  index = std::clamp(index, 0, FieldCount() - 1);
  if (from < 0 || from == index) {
    return;
  }
  auto owned = std::move(fields_[from]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + index, std::move(owned));
  DataEvent(TDataEvent::deLayoutChange);
}

void TDataSet::FieldWidthChanged(TField*) { DataEvent(TDataEvent::deLayoutChange); }

// ---- Records held ---------------------------------------------------------------------------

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
  HoldRecords(LastRecords(*cursor_, n));
  active_ = std::max(0, RecordsHeld() - 1);
}

void TDataSet::ResyncAround(const engine::Record& record, int wantedRow, TRecordRead read) {
  std::optional<engine::Record> current = read == TRecordRead::Fresh
                                              ? std::optional<engine::Record>(record)
                                              : EngineCall([&] { return cursor_->read(record.key); });
  if (current) {
    if (current->recNo == 0) {
      current->recNo = record.recNo;
    }
  } else {
    // The record is gone: the one that followed it takes its place and its number, else the
    // one before it.
    auto next = After(*cursor_, record, 1);
    if (!next.empty()) {
      current = next.front();
      if (record.recNo > 0) {
        current->recNo = record.recNo;
      }
    } else {
      auto prev = Before(*cursor_, record, 1);
      if (!prev.empty()) {
        current = prev.back();
      }
    }
  }
  buffers_.clear();
  active_ = 0;
  if (!current) {
    bof_ = eof_ = true;
    return;
  }
  wantedRow = std::clamp(wantedRow, 0, bufferCount_ - 1);
  auto before = Before(*cursor_, *current, wantedRow);
  auto after = After(*cursor_, *current, bufferCount_ - 1 - static_cast<int>(before.size()));
  const int shortBy = bufferCount_ - 1 - static_cast<int>(before.size() + after.size());
  if (shortBy > 0 && static_cast<int>(before.size()) == wantedRow) {
    const engine::Record& firstHeld = before.empty() ? *current : before.front();
    auto more = Before(*cursor_, firstHeld, shortBy);
    before.insert(before.begin(), more.begin(), more.end());
  }
  for (auto& r : before) {
    buffers_.push_back({std::move(r), false});
  }
  active_ = RecordsHeld();
  buffers_.push_back({std::move(*current), false});
  for (auto& r : after) {
    buffers_.push_back({std::move(r), false});
  }
  bof_ = eof_ = false;
}

void TDataSet::UpdateBufferCount() {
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
  if (Active()) {
    ResizeBuffers();
    checkInvariants();
  }
}

// Grows the window after the last record held (then before the first), or shrinks it from
// the end, keeping the active record held.
void TDataSet::ResizeBuffers() {
  if (buffers_.empty()) {
    if (state_ == TDataSetState::dsBrowse) {
      HoldFirstRecords();
    }
    return;
  }
  while (RecordsHeld() > bufferCount_) {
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
  if (RecordsHeld() < bufferCount_ && lastFromTable >= 0 && !(endsInBlank && appended_)) {
    auto more = After(*cursor_, buffers_[lastFromTable].record, bufferCount_ - RecordsHeld());
    for (auto& r : more) {
      buffers_.push_back({std::move(r), false});
    }
  }
  if (RecordsHeld() < bufferCount_) {
    const Buffer& firstHeld = buffers_.front();
    if (!firstHeld.inserted) {
      auto more = Before(*cursor_, firstHeld.record, bufferCount_ - RecordsHeld());
      const int got = static_cast<int>(more.size());
      std::vector<Buffer> prefix;
      for (auto& r : more) {
        prefix.push_back({std::move(r), false});
      }
      buffers_.insert(buffers_.begin(), std::make_move_iterator(prefix.begin()), std::make_move_iterator(prefix.end()));
      active_ += got;
    }
  }
}

// ---- Notifications --------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  if (state_ != state) {
    state_ = state;
    modified_ = false;
    DataEvent(TDataEvent::deUpdateState);
  }
}

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
    source->NotifyDataLinks(event, info);
  }
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end()) {
    dataSources_.push_back(source);
  }
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
  UpdateBufferCount();
}

void TDataSet::checkInvariants() const {
#ifndef NDEBUG
  if (state_ == TDataSetState::dsInactive) {
    assert(!cursor_ && buffers_.empty());
    return;
  }
  assert(cursor_);
  if (!buffers_.empty()) {
    assert(active_ >= 0 && active_ < RecordsHeld());
  }
  assert(RecordsHeld() <= std::max(bufferCount_, 1));
  if (buffers_.empty()) {
    assert(bof_ && eof_);
  }
  assert(!modified_ || InEditOrInsert(state_));
  if (state_ == TDataSetState::dsBrowse) {
    for (const auto& b : buffers_) {
      assert(!b.inserted);
    }
    if (bof_ && eof_) {
      assert(buffers_.empty());
    }
  }
#endif
}

}  // namespace core
