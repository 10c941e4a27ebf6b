// The grid's mouse: presses on cells and titles, and the reactions to a title dragged to move
// or resize its column (column_drag.h).
#include <QApplication>
#include <QMouseEvent>
#include <optional>

#include "data/controls/cell_editor.h"
#include "data/controls/db_grid.h"
#include "data/controls/error_reporter.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

void TDBGrid::mousePressEvent(QMouseEvent* event) {
  Guarded([&] { PressAt(event); });
}

// A double click does nothing more than its two presses, which arrive on their own.
void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void TDBGrid::PressAt(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return;
  }
  const QPoint pos = event->position().toPoint();
  const TGridHit hit = geometry_.HitTest(pos, RowsShown());
  if (hit.area == TGridArea::Outside) {
    session_->Close();  // the text stays pending
    return;
  }
  try {
    session_->Write();
  } catch (...) {
    // The text stays in the open editor, which takes the focus back so typing goes on there.
    if (session_->IsOpen()) {
      Editor()->setFocus(Qt::MouseFocusReason);
    }
    throw;
  }
  if (hit.area == TGridArea::Corner) {
    session_->Close();
    return;
  }
  if (hit.area == TGridArea::Title) {
    session_->Close();
    if (options_.testFlag(TGridOption::dgColumnResize) && event->button() == Qt::LeftButton) {
      drag_.Press(hit, pos, hit.resizeColumn >= 0 ? columns_[hit.resizeColumn].width : 0);
    }
    return;
  }
  // An indicator cell or a data cell.
  const bool onCell = hit.area == TGridArea::Cell;
  const bool wasCurrent = onCell && hit.row == CurrentRow() && hit.column == selected_;
  session_->Close();
  if (hit.row != CurrentRow()) {
    ds->MoveBy(hit.row - CurrentRow());
  }
  if (onCell && hit.column != selected_) {
    selected_ = hit.column;
    ScrollToColumn(hit.column);
    session_->Reload();
  }
  if (onCell && event->button() == Qt::LeftButton &&
      (wasCurrent || options_.testFlag(TGridOption::dgAlwaysShowEditor))) {
    session_->OpenAt(pos);
  }
  viewport()->update();
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!drag_.Active()) {
    const TGridHit hit = geometry_.HitTest(pos, RowsShown());
    const bool border = DataSet() != nullptr && options_.testFlag(TGridOption::dgColumnResize) &&
                        hit.area == TGridArea::Title && hit.resizeColumn >= 0;
    viewport()->setCursor(border ? Qt::SplitHCursor : Qt::ArrowCursor);
    return;
  }
  Guarded([&] { DragTo(pos); });
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && !drag_.Active()) {
    Guarded([&] { ShowContextMenu(event->globalPosition().toPoint()); });
    return;
  }
  if (drag_.Active()) {
    Guarded([&] {
      DragTo(event->position().toPoint());
      FinishDrag();
    });
  }
}

void TDBGrid::DragTo(QPoint pos) {
  const std::optional<int> width = drag_.MoveTo(pos, geometry_, QApplication::startDragDistance());
  if (width.has_value()) {
    columns_[drag_.Column()].width = *width;
    UpdateLayout();
  } else if (drag_.Kind() == TDragKind::Moving) {
    viewport()->update();
  }
}

void TDBGrid::AutoScrollTick() {
  if (drag_.Kind() != TDragKind::Moving) {
    drag_.StopAutoScroll();
    return;
  }
  if (const int step = drag_.AutoScrollStep(geometry_); step != 0) {
    SetLeftColumn(leftColumn_ + step);
  }
  DragTo(drag_.Pos());
}

void TDBGrid::FinishDrag() {
  const TDragEnd end = drag_.Finish();
  viewport()->update();
  if (end.result == TDragEnd::TResult::Moved) {
    core::TField* moved = columns_[end.column].field;
    moved->SetIndex(columns_[end.target].field->Index());
  } else if (end.result == TDragEnd::TResult::Resized) {
    WriteBackWidths();
  }
}

void TDBGrid::WriteBackWidths() {
  // Only a column no longer as wide as its field makes it was resized: the others keep their
  // widths exactly, and a resize changes one field, which notifies once. Taken first: each
  // field's change sends layout changed, which rebuilds the columns.
  std::vector<std::pair<core::TField*, int>> widths;
  for (const TGridColumn& column : columns_) {
    if (column.width != ColumnWidthFor(*column.field, fontMetrics())) {
      widths.emplace_back(column.field, DisplayWidthFor(column.width, fontMetrics()));
    }
  }
  for (auto [field, width] : widths) {
    field->SetDisplayWidth(width);
  }
  // Columns whose field kept its width go back to the width it gives.
  RebuildColumns();
  UpdateLayout();
}

}  // namespace controls
