#include "data/controls/db_grid.h"

namespace controls {

TDBGrid::TDBGrid(QWidget* parent) : QAbstractScrollArea(parent) {}
TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(data::TDataSource* source) { source_ = source; }
data::TDataSource* TDBGrid::DataSource() const { return source_; }

}  // namespace controls
