/*
 * Hands each notification the link receives to the matching Link method of the grid it was built
 * with, adding nothing of its own. The grid is the one place that reacts to dataset events, and
 * grid_ must stay valid while the link can be notified.
 */
#include "data/controls/grid_data_link.h"

#include "data/controls/db_grid.h"

namespace controls {

void TGridDataLink::ActiveChanged() { grid_->LinkActiveChanged(); }
void TGridDataLink::EditingChanged() { grid_->LinkEditingChanged(); }
void TGridDataLink::DataSetChanged() { grid_->LinkDataSetChanged(); }
void TGridDataLink::DataSetScrolled(int distance) { grid_->LinkDataSetScrolled(distance); }
void TGridDataLink::LayoutChanged() { grid_->LinkLayoutChanged(); }
void TGridDataLink::RecordChanged(core::TField* field) { grid_->LinkRecordChanged(field); }
void TGridDataLink::UpdateData() { grid_->LinkUpdateData(); }
void TGridDataLink::FocusControl(core::TField* field) { grid_->LinkFocusControl(field); }

}  // namespace controls
