// The grid's painting: titles, the indicator with its marks, the cells of the records held
// (and no others), lines, and the marker of a column being moved.
#include <QPainter>
#include <QPainterPath>

#include "data/controls/db_grid.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

namespace {

// Cell text starts 2 pixels below the top; left-aligned 2 from the left, right-aligned ends 3
// before the right edge.
void DrawCellText(QPainter& painter, QRect cell, const QString& text, bool right) {
  // The text area is inset from the cell, but the clip is the whole cell, so text wider than the
  // column is cut at the cell's edge instead of spilling into the next one. For a cell at x 100
  // with width 60 (right edge 159), left text starts at 102; right text ends at 156.
  QRect area = right ? cell.adjusted(0, 2, -3, 0) : cell.adjusted(2, 2, 0, 0);
  // Saving and restoring keeps this clip from applying to the cells and lines drawn afterwards.
  painter.save();
  painter.setClipRect(cell);
  painter.drawText(area, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}

}  // namespace

// Each layer is drawn over the previous one: the Base fill, the titles when shown, the rows with
// their lines, and the move marker last so that it stays on top.
void TDBGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Clearing the whole viewport leaves Base showing below the last row and to the right of the
  // last column.
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
  if (options_.testFlag(TGridOption::dgTitles)) {
    PaintTitles(painter);
  }
  PaintRows(painter);
  PaintDragMarker(painter);
}

// A raised bevel: light top and left edges, dark bottom and right. An empty rect, such as an
// indicator or corner that is not shown, draws nothing.
void TDBGrid::PaintFixedCell(QPainter& painter, QRect rect) const {
  if (rect.isEmpty()) {
    return;
  }
  const QPalette& pal = palette();
  painter.fillRect(rect, pal.color(QPalette::Button));
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

void TDBGrid::PaintTitles(QPainter& painter) const {
  PaintFixedCell(painter, geometry_.CornerRect());
  painter.setPen(palette().color(QPalette::ButtonText));
  const int last = geometry_.LastShownColumn();
  // The walk runs from leftColumn_ to the last column at least partly shown, and it also stops at
  // ColumnCount so it never indexes past columns_.
  for (int c = leftColumn_; c <= last && c < ColumnCount(); ++c) {
    QRect rect = geometry_.TitleRect(c);
    PaintFixedCell(painter, rect);
    // PaintFixedCell leaves the Dark pen set, so the title text pen is set again for every cell.
    painter.setPen(palette().color(QPalette::ButtonText));
    DrawCellText(painter, rect, QString::fromStdString(columns_[c].field->DisplayLabel()), false);
  }
}

// PaintRows calls this only after its null check, so ds is non-null here. Antialiasing is off so
// the one-pixel strokes land on whole pixels.
void TDBGrid::PaintIndicatorMark(QPainter& painter, QRect rect) const {
  const core::TDataSet* ds = DataSet();
  const QPoint c = rect.center();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.setBrush(palette().color(QPalette::ButtonText));
  switch (ds->State()) {
    case core::TDataSetState::dsEdit:
      // An I-beam.
      painter.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
      painter.drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
      painter.drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
      break;
    case core::TDataSetState::dsInsert:
      // An asterisk.
      painter.drawLine(c.x(), c.y() - 3, c.x(), c.y() + 3);
      painter.drawLine(c.x() - 3, c.y() - 2, c.x() + 3, c.y() + 2);
      painter.drawLine(c.x() - 3, c.y() + 2, c.x() + 3, c.y() - 2);
      break;
    default: {
      // A right-pointing arrow.
      QPainterPath arrow;
      // With the center at (10,20), the filled triangle has corners at (8,16), (12,20) and (8,24).
      arrow.moveTo(c.x() - 2, c.y() - 4);
      arrow.lineTo(c.x() + 2, c.y());
      arrow.lineTo(c.x() - 2, c.y() + 4);
      arrow.closeSubpath();
      painter.drawPath(arrow);
      break;
    }
  }
  painter.restore();
}

void TDBGrid::PaintRows(QPainter& painter) const {
  const core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return;
  }
  const QPalette& pal = palette();
  const int rows = RowsShown();
  const int held = ds->RecordsHeld();
  const int current = CurrentRow();
  const int last = geometry_.LastShownColumn();
  // The current cell is highlighted only while focus is within the grid or dgAlwaysShowSelection
  // is set. With dgRowSelect every shown cell of the current row is highlighted.
  const bool showSelection = HasFocusWithin() || options_.testFlag(TGridOption::dgAlwaysShowSelection);
  const bool rowSelect = options_.testFlag(TGridOption::dgRowSelect);

  for (int r = 0; r < rows; ++r) {
    QRect indicator = geometry_.IndicatorRect(r);
    PaintFixedCell(painter, indicator);
    if (r == current && !indicator.isEmpty()) {
      PaintIndicatorMark(painter, indicator);
    }
    for (int c = leftColumn_; c <= last && c < ColumnCount(); ++c) {
      const QRect cell = geometry_.CellRect(r, c);
      const bool highlighted = showSelection && r == current && (rowSelect || c == selected_);
      if (highlighted) {
        painter.fillRect(cell, pal.color(QPalette::Highlight));
      }
      // Rows past the records held get only their background and any highlight, never text.
      if (r < held) {
        const core::TField& field = *columns_[c].field;
        painter.setPen(pal.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        DrawCellText(painter, cell, CellText(*ds, r, field), field.Alignment() == core::TAlignment::taRightJustify);
      }
    }
  }

  // Lines after each column and each row, over the title row too.
  painter.setPen(pal.color(QPalette::Mid));
  const int top = 0;
  // The lines run from the top of the title row to one pixel above the bottom of the last shown
  // row.
  const int bottom = geometry_.RowsBottom(rows) - 1;
  const int right = geometry_.ColumnsRight() - 1;
  if (geometry_.ColumnLine() > 0) {
    if (geometry_.IndicatorPitch() > 0) {
      painter.drawLine(TGridGeometry::kIndicatorWidth, top, TGridGeometry::kIndicatorWidth, bottom);
    }
    for (int c = leftColumn_; c <= last && c < ColumnCount(); ++c) {
      // Each line is drawn at the column's right edge. For example, a column at x 11 that is 64
      // wide gets its line at x 75.
      const int x = geometry_.ColumnX(c) + columns_[c].width;
      painter.drawLine(x, top, x, bottom);
    }
  }
  if (geometry_.RowLine() > 0) {
    // With titles, r starts at -1 so the first line lies under the title row. With TitlePitch 20
    // and RowPitch 18, r = -1 gives y 19 and r = 0 gives y 37.
    const int firstRow = options_.testFlag(TGridOption::dgTitles) ? -1 : 0;
    for (int r = firstRow; r < rows; ++r) {
      const int y = geometry_.TitlePitch() + (r + 1) * geometry_.RowPitch() - 1;
      painter.drawLine(0, y, right, y);
    }
  }
}

void TDBGrid::PaintDragMarker(QPainter& painter) const {
  // The marker is drawn only while a column is being moved, and only over a different column.
  if (drag_ != TDrag::Moving || dragTarget_ < 0 || dragTarget_ == dragColumn_) {
    return;
  }
  QRect target = geometry_.TitleRect(dragTarget_);
  if (target.isEmpty()) {
    return;
  }
  // The marker sits on the target's side that faces the direction of the move: just left of the
  // target when moving left, just right of it when moving right. The bar is 3 pixels wide,
  // centered on x, and reaches down to the bottom of the rows.
  const int x = dragTarget_ < dragColumn_ ? target.left() - 1 : target.right() + 1;
  painter.fillRect(QRect(x - 1, 0, 3, geometry_.RowsBottom(RowsShown())), palette().color(QPalette::Highlight));
}

}  // namespace controls
