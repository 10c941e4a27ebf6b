/*
 * Connects a client to a TDataSource. The link registers itself in the source's list, keeps track
 * of whether the source's dataset is open and whether it is in edit or insert state, and turns the
 * source's notifications into calls of its virtual handlers. active_ and editing_ are cached by
 * UpdateState, which runs on every change of source and on every deUpdateState; other events reach
 * the handlers only while the link is active. The buffer count each link asks for feeds the
 * dataset's record window through UpdateBufferCount.
 */
#include "data/core/data_link.h"

#include "data/core/data_source.h"

namespace core {

TDataLink::~TDataLink() {
  // The link leaves the source's list so the source never calls a destroyed link.
  if (source_ != nullptr) {
    source_->RemoveDataLink(this);
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  // Setting the same source again does nothing and sends no state change.
  if (source == source_) {
    return;
  }
  if (source_ != nullptr) {
    source_->RemoveDataLink(this);
  }
  source_ = source;
  if (source_ != nullptr) {
    source_->AddDataLink(this);
  }
  // Recomputes against the new source, firing ActiveChanged or EditingChanged if either differs.
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }

void TDataLink::SetBufferCount(int count) {
  // A count of 0 or below becomes 1.
  count = count < 1 ? 1 : count;
  if (count == bufferCount_) {
    return;
  }
  bufferCount_ = count;
  // The dataset holds as many records as the largest count among all its links, so it must
  // recompute.
  if (TDataSet* ds = DataSet()) {
    ds->UpdateBufferCount();
  }
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  // Reports 0 while no record is held, so a client never indexes an empty window.
  return ds != nullptr && ds->RecordsHeld() > 0 ? ds->ActiveRecord() : 0;
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  return ds != nullptr ? ds->RecordsHeld() : 0;
}

bool TDataLink::Edit() {
  // Acts only when the source allows auto-edit, the link is active and not already editing, and
  // the dataset is in browse state. The dataset's Edit may throw, and the error reaches the
  // caller.
  if (source_ != nullptr && source_->AutoEdit() && !editing_ && active_) {
    if (DataSet()->State() == TDataSetState::dsBrowse) {
      DataSet()->Edit();
    }
  }
  // editing_ is refreshed by the deUpdateState that the dataset's Edit broadcasts, so the return
  // reflects the outcome.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // A re-entrant deUpdateRecord raised from inside UpdateData is ignored instead of recursing.
  if (updating_) {
    return;
  }
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // The flag is reset on an error too, so a later update still runs.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

// Turns the state of the source's dataset into opened/closed and editing changes.
void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  const bool active = source_ != nullptr && source_->Enabled() && ds != nullptr && ds->Active();
  const TDataSetState state = ds != nullptr ? ds->State() : TDataSetState::dsInactive;
  const bool editing = active && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
  // A change of activity fires ActiveChanged alone and sets editing_ without EditingChanged: a
  // dataset opened straight into insert state gives only ActiveChanged.
  if (active != active_) {
    active_ = active;
    editing_ = editing;
    ActiveChanged();
    return;
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, const TDataEventInfo& info) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  // Every other event is dropped while the link is inactive.
  if (!active_) {
    return;
  }
  switch (event) {
    case TDataEvent::deFieldChange:
      RecordChanged(info.field);
      break;
    case TDataEvent::deRecordChange:
      RecordChanged(nullptr);
      break;
    case TDataEvent::deDataSetChange:
      DataSetChanged();
      break;
    case TDataEvent::deDataSetScroll:
      DataSetScrolled(info.distance);
      break;
    case TDataEvent::deLayoutChange:
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(info.field);
      break;
    // deUpdateState was handled before the switch; this case only makes the switch cover every
    // value.
    case TDataEvent::deUpdateState:
      break;
  }
}

}  // namespace core
