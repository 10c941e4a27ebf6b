#include "data/core/data_source.h"

#include <algorithm>

#include "data/core/data_link.h"

namespace core {

TDataSource::TDataSource(std::string name) : TComponent(std::move(name)) {}

TDataSource::~TDataSource() {
  for (TDataLink* link : std::vector<TDataLink*>(links_)) {
    link->SetDataSource(nullptr);
  }
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) {
    return;
  }
  if (dataSet_ != nullptr) {
    dataSet_->RemoveDataSource(this);
    // The links let go of the old dataset first, so that a switch between two open datasets
    // still reads as closed, then opened.
    dataSet_ = nullptr;
    NotifyDataLinks(TDataEvent::deUpdateState, {});
  }
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    dataSet_->AddDataSource(this);
  }
  NotifyDataLinks(TDataEvent::deUpdateState, {});
}

TDataSetState TDataSource::State() const { return dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive; }

void TDataSource::NotifyDataLinks(TDataEvent event, TDataEventInfo info) {
  // A link may detach while it is being told; work on a copy and skip links that left.
  const std::vector<TDataLink*> snapshot = links_;
  auto stillAttached = [&](TDataLink* link) { return std::find(links_.begin(), links_.end(), link) != links_.end(); };
  for (bool controls : {false, true}) {
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if ((*it)->IsControl() == controls && stillAttached(*it)) {
        (*it)->DataEvent(event, info);
      }
    }
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_ != nullptr) {
    dataSet_->UpdateBufferCount();
  }
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataSet_ != nullptr) {
    dataSet_->UpdateBufferCount();
  }
}

}  // namespace core
