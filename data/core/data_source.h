#pragma once
// TDataSource: links one dataset to the data links of its clients and relays its notifications.
#include <vector>

#include "data/core/component.h"
#include "data/core/dataset.h"

namespace core {

class TDataLink;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(std::string name = {});
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  TDataSetState State() const;

  // Sends a notification to the links of non-controls first, then to those of controls, each
  // group from the most recently attached link back to the first. An error raised by one link
  // ends the broadcast and reaches the caller.
  void NotifyDataLinks(TDataEvent event, TDataEventInfo info);

  const std::vector<TDataLink*>& DataLinks() const { return links_; }

 private:
  friend class TDataLink;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool autoEdit_ = true;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;  // in attach order
};

}  // namespace core
