// The grid's mouse: presses on cells and titles, and dragging titles to move or resize columns,
// with a timer that scrolls sideways while a dragged column passes the grid's edge.
#include <QApplication>
#include <QMouseEvent>

#include "data/controls/cell_editor.h"
#include "data/controls/db_grid.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

void TDBGrid::mousePressEvent(QMouseEvent* event) { PressAt(event); }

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
    CloseEditor();  // the text stays pending
    return;
  }
  try {
    WriteEditorText();
  } catch (...) {
    // The text stays in the open editor, which takes the focus back so typing goes on there.
    if (editorOpen_) {
      editor_->setFocus(Qt::MouseFocusReason);
    }
    throw;
  }
  switch (hit.area) {
    case TGridArea::Outside:
    case TGridArea::Corner:
      CloseEditor();
      return;
    case TGridArea::Title:
      CloseEditor();
      if (!options_.testFlag(TGridOption::dgColumnResize) || event->button() != Qt::LeftButton) {
        return;
      }
      if (hit.resizeColumn >= 0) {
        drag_ = TDrag::Resizing;
        dragColumn_ = hit.resizeColumn;
        dragStartWidth_ = columns_[dragColumn_].width;
      } else {
        drag_ = TDrag::PendingMove;
        dragColumn_ = hit.column;
      }
      dragTarget_ = dragColumn_;
      dragStartX_ = pos.x();
      dragPos_ = pos;
      return;
    case TGridArea::Indicator:
    case TGridArea::Cell: {
      const bool onCell = hit.area == TGridArea::Cell;
      const bool wasCurrent = onCell && hit.row == CurrentRow() && hit.column == selected_;
      CloseEditor();
      if (hit.row != CurrentRow()) {
        ds->MoveBy(hit.row - CurrentRow());
      }
      if (onCell && hit.column != selected_) {
        selected_ = hit.column;
        ScrollToColumn(hit.column);
        ReloadEditor();
      }
      if (onCell && event->button() == Qt::LeftButton &&
          (wasCurrent || options_.testFlag(TGridOption::dgAlwaysShowEditor))) {
        OpenEditor(TEditorCaret::SelectAll);
        if (editorOpen_) {
          editor_->setCursorPosition(editor_->cursorPositionAt(editor_->mapFrom(viewport(), pos)));
        }
      }
      viewport()->update();
      return;
    }
  }
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (drag_ == TDrag::None) {
    const TGridHit hit = geometry_.HitTest(pos, RowsShown());
    const bool border = DataSet() != nullptr && options_.testFlag(TGridOption::dgColumnResize) &&
                        hit.area == TGridArea::Title && hit.resizeColumn >= 0;
    viewport()->setCursor(border ? Qt::SplitHCursor : Qt::ArrowCursor);
    return;
  }
  DragTo(pos);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ != TDrag::None) {
    DragTo(event->position().toPoint());
    FinishDrag();
  }
}

void TDBGrid::DragTo(QPoint pos) {
  dragPos_ = pos;
  if (drag_ == TDrag::PendingMove && std::abs(pos.x() - dragStartX_) >= QApplication::startDragDistance()) {
    drag_ = TDrag::Moving;
  }
  if (drag_ == TDrag::Resizing) {
    columns_[dragColumn_].width = std::max(1, dragStartWidth_ + pos.x() - dragStartX_);
    UpdateLayout();
    return;
  }
  if (drag_ != TDrag::Moving) {
    return;
  }
  // The target is the column under the pointer, or the first or last one shown beyond them.
  const TGridHit hit = geometry_.HitTest(QPoint(pos.x(), 0), 1);
  if (hit.column >= 0) {
    dragTarget_ = hit.column;
  } else if (pos.x() < geometry_.IndicatorPitch()) {
    dragTarget_ = leftColumn_;
  } else {
    dragTarget_ = geometry_.LastShownColumn();
  }
  const bool pastEdge = pos.x() < geometry_.IndicatorPitch() || pos.x() >= viewport()->width();
  if (pastEdge && !autoScroll_.isActive()) {
    autoScroll_.start();
  } else if (!pastEdge) {
    autoScroll_.stop();
  }
  viewport()->update();
}

void TDBGrid::AutoScrollTick() {
  if (drag_ != TDrag::Moving) {
    autoScroll_.stop();
    return;
  }
  if (dragPos_.x() < geometry_.IndicatorPitch()) {
    SetLeftColumn(leftColumn_ - 1);
  } else if (dragPos_.x() >= viewport()->width()) {
    SetLeftColumn(leftColumn_ + 1);
  }
  DragTo(dragPos_);
}

void TDBGrid::FinishDrag() {
  const TDrag drag = drag_;
  drag_ = TDrag::None;
  autoScroll_.stop();
  viewport()->update();
  if (drag == TDrag::Moving && dragTarget_ >= 0 && dragTarget_ != dragColumn_) {
    core::TField* moved = columns_[dragColumn_].field;
    moved->SetIndex(columns_[dragTarget_].field->Index());
  } else if (drag == TDrag::Resizing && columns_[dragColumn_].width != dragStartWidth_) {
    WriteBackWidths();
  }
}

void TDBGrid::WriteBackWidths() {
  // Taken first: each field's change sends layout changed, which rebuilds the columns.
  std::vector<std::pair<core::TField*, int>> widths;
  for (const TGridColumn& column : columns_) {
    widths.emplace_back(column.field, DisplayWidthFor(column.width, fontMetrics()));
  }
  for (auto [field, width] : widths) {
    field->SetDisplayWidth(width);
  }
  // Columns whose field kept its width go back to the width it gives.
  RebuildColumns();
  UpdateLayout();
}

}  // namespace controls
