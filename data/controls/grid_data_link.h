#pragma once
// The grid's connection to its data source: every notification it hears goes to the grid.
#include "data/core/data_link.h"

namespace controls {

class TDBGrid;

class TGridDataLink : public core::TDataLink {
 public:
  explicit TGridDataLink(TDBGrid* grid) : grid_(grid) {}

  bool IsControl() const override { return true; }

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void LayoutChanged() override;
  void RecordChanged(core::TField* field) override;
  void UpdateData() override;
  void FocusControl(core::TField* field) override;

 private:
  TDBGrid* grid_;
};

}  // namespace controls
