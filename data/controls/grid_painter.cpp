#include "data/controls/grid_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

namespace {

QString RowText(const std::vector<QString>& row, int column) {
  return column < static_cast<int>(row.size()) ? row[column] : QString();
}

// Cell text starts 2 pixels below the top; left-aligned 2 from the left, right-aligned ends 3
// before the right edge.
void DrawCellText(QPainter& painter, QRect cell, const QString& text, bool right) {
  QRect area = right ? cell.adjusted(0, 2, -3, 0) : cell.adjusted(2, 2, 0, 0);
  painter.save();
  painter.setClipRect(cell);
  painter.drawText(area, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine, text);
  painter.restore();
}

}  // namespace

void TGridPainter::Paint(QPainter& painter, QRect area) const {
  painter.fillRect(area, palette_.color(QPalette::Base));
  if (view_.options.testFlag(TGridOption::dgTitles)) {
    PaintTitles(painter);
  }
  if (dataSet_ != nullptr) {
    PaintRows(painter);
    PaintLines(painter);
  }
  PaintMoveMarker(painter);
}

// The last column drawn: at least partly shown, and one of the columns.
int TGridPainter::LastColumn() const {
  return std::min(geometry_.LastShownColumn(), static_cast<int>(columns_.size()) - 1);
}

void TGridPainter::PaintFixedCell(QPainter& painter, QRect rect) const {
  if (rect.isEmpty()) {
    return;
  }
  painter.fillRect(rect, palette_.color(QPalette::Button));
  painter.setPen(palette_.color(QPalette::Light));
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(palette_.color(QPalette::Dark));
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

void TGridPainter::PaintTitles(QPainter& painter) const {
  PaintFixedCell(painter, geometry_.CornerRect());
  painter.setPen(palette_.color(QPalette::ButtonText));
  for (int c = view_.leftColumn; c <= LastColumn(); ++c) {
    QRect rect = geometry_.TitleRect(c);
    PaintFixedCell(painter, rect);
    painter.setPen(palette_.color(QPalette::ButtonText));
    DrawCellText(painter, rect, QString::fromStdString(columns_[c].field->DisplayLabel()), false);
  }
}

void TGridPainter::PaintIndicatorMark(QPainter& painter, QRect rect) const {
  const QPoint c = rect.center();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(palette_.color(QPalette::ButtonText));
  painter.setBrush(palette_.color(QPalette::ButtonText));
  switch (dataSet_->State()) {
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

void TGridPainter::PaintRows(QPainter& painter) const {
  const int held = view_.rows != nullptr ? static_cast<int>(view_.rows->size()) : dataSet_->RecordsHeld();
  const bool rowSelect = view_.options.testFlag(TGridOption::dgRowSelect);
  for (int r = 0; r < view_.rowsShown; ++r) {
    QRect indicator = geometry_.IndicatorRect(r);
    PaintFixedCell(painter, indicator);
    if (r == view_.currentRow && !indicator.isEmpty()) {
      PaintIndicatorMark(painter, indicator);
    }
    for (int c = view_.leftColumn; c <= LastColumn(); ++c) {
      const QRect cell = geometry_.CellRect(r, c);
      const bool highlighted = view_.showSelection && r == view_.currentRow && (rowSelect || c == view_.selected);
      if (highlighted) {
        painter.fillRect(cell, palette_.color(QPalette::Highlight));
      }
      if (r < held) {
        const core::TField& field = *columns_[c].field;
        const bool pending = r == view_.pendingRow && &field == view_.pendingField;
        painter.setPen(palette_.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        const QString text = pending                 ? view_.pendingText
                             : view_.rows != nullptr ? RowText((*view_.rows)[r], c)
                                                     : CellText(*dataSet_, r, field);
        DrawCellText(painter, cell, text, field.Alignment() == core::TAlignment::taRightJustify);
      }
      if (view_.focused && r == view_.currentRow && c == view_.selected && !rowSelect) {
        PaintFocusRect(painter, cell);
      }
    }
  }
}

void TGridPainter::PaintFocusRect(QPainter& painter, QRect cell) const {
  painter.save();
  QPen pen(palette_.color(view_.showSelection ? QPalette::HighlightedText : QPalette::Text));
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(cell.adjusted(0, 0, -1, -1));
  painter.restore();
}

// Lines after each column and each row, over the title row too.
void TGridPainter::PaintLines(QPainter& painter) const {
  painter.setPen(palette_.color(QPalette::Mid));
  const int top = 0;
  const int bottom = geometry_.RowsBottom(view_.rowsShown) - 1;
  const int right = geometry_.ColumnsRight() - 1;
  if (geometry_.ColumnLine() > 0) {
    if (geometry_.IndicatorPitch() > 0) {
      painter.drawLine(TGridGeometry::kIndicatorWidth, top, TGridGeometry::kIndicatorWidth, bottom);
    }
    for (int c = view_.leftColumn; c <= LastColumn(); ++c) {
      const int x = geometry_.ColumnX(c) + columns_[c].width;
      painter.drawLine(x, top, x, bottom);
    }
  }
  if (geometry_.RowLine() > 0) {
    const int firstRow = view_.options.testFlag(TGridOption::dgTitles) ? -1 : 0;
    for (int r = firstRow; r < view_.rowsShown; ++r) {
      const int y = geometry_.TitlePitch() + (r + 1) * geometry_.RowPitch() - 1;
      painter.drawLine(0, y, right, y);
    }
  }
}

void TGridPainter::PaintMoveMarker(QPainter& painter) const {
  if (view_.moveTarget < 0) {
    return;
  }
  QRect target = geometry_.TitleRect(view_.moveTarget);
  if (target.isEmpty()) {
    return;
  }
  const int x = view_.moveTarget < view_.moveColumn ? target.left() - 1 : target.right() + 1;
  painter.fillRect(QRect(x - 1, 0, 3, geometry_.RowsBottom(view_.rowsShown)), palette_.color(QPalette::Highlight));
}

}  // namespace controls
