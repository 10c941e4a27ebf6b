/*
 * TGridPainter draws a grid from a geometry, columns, palette and TGridView, all held by
 * reference, so they must outlive the painter. Paint fills the area and draws the titles when
 * dgTitles is set. Unless the state is Closed, it then draws the rows and lines, and it draws the
 * move marker last. Each row's cells take their text from the view's row texts, or from the
 * pending text for one cell, with the highlight and focus rectangle that the view's focus calls
 * for. The indicator marks are scaled by the geometry's MarkScale.
 */
#include "data/controls/grid_painter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "data/core/field.h"

namespace controls {

namespace {

// A row with fewer texts than columns shows empty text in the missing cells instead of reading
// past its end.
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

// A Closed grid shows only its titles and a possible move marker.
void TGridPainter::Paint(QPainter& painter, QRect area) const {
  painter.fillRect(area, palette_.color(QPalette::Base));
  if (view_.options.testFlag(TGridOption::dgTitles)) {
    PaintTitles(painter);
  }
  if (view_.state != TGridState::Closed) {
    PaintRows(painter);
    PaintLines(painter);
  }
  PaintMoveMarker(painter);
}

// The last column drawn: at least partly shown, and one of the columns.
int TGridPainter::LastColumn() const {
  // The limit columns_.size() - 1 stops every column loop at the real last column. With no columns
  // it is -1, so nothing is drawn.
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

// The marks are drawn from their 96-dpi design (a 5x9 arrow, a 5x9 I-beam, a 7x7 asterisk)
// scaled to the screen's density, on whole pixels and without blending, so they stay crisp
// and grow with the rows: twice as high at 192 dpi.
void TGridPainter::PaintIndicatorMark(QPainter& painter, QRect rect) const {
  const double k = geometry_.MarkScale();
  // px rounds to the nearest pixel and never goes below 1. At k = 1.5, px(5) = 8, px(9) = 14 and
  // px(1) = 2. At k = 0.5, px(1) is still 1.
  const auto px = [k](int units) { return std::max(1, static_cast<int>(units * k + 0.5)); };
  const QColor ink = palette_.color(QPalette::ButtonText);
  // Returns a width-by-height rect centered on the indicator cell.
  const auto box = [&rect](int width, int height) {
    QRect r(0, 0, width, height);
    r.moveCenter(rect.center());
    return r;
  };
  const int stroke = px(1);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  switch (view_.state) {
    case TGridState::Editing: {
      // An I-beam.
      const QRect b = box(px(5), px(9));
      // The stem is centered: with a box 5 wide and stroke 1, it starts 2 pixels in, on the middle
      // column.
      painter.fillRect(QRect(b.left() + (b.width() - stroke) / 2, b.top(), stroke, b.height()), ink);
      painter.fillRect(QRect(b.left(), b.top(), b.width(), stroke), ink);
      // QRect::bottom() is top + height - 1, so starting at bottom - stroke + 1 makes the bar end
      // on the box's last row.
      painter.fillRect(QRect(b.left(), b.bottom() - stroke + 1, b.width(), stroke), ink);
      break;
    }
    case TGridState::Inserting: {
      // An asterisk: a stem and two strokes across it.
      const QRect b = box(px(7), px(7));
      painter.fillRect(QRect(b.left() + (b.width() - stroke) / 2, b.top(), stroke, b.height()), ink);
      QPen pen(ink, stroke);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      const int inset = px(1);
      // Moving the endpoints in by half the stroke keeps a thick flat-capped pen inside the box.
      // The inset keeps the diagonals off the top and bottom rows. With stroke 1, half is 0.
      const double half = (stroke - 1) / 2.0;
      painter.drawLine(QPointF(b.left() + half, b.top() + inset + half),
                       QPointF(b.right() - half, b.bottom() - inset - half));
      painter.drawLine(QPointF(b.left() + half, b.bottom() - inset - half),
                       QPointF(b.right() - half, b.top() + inset + half));
      break;
    }
    default: {
      // A right-pointing arrow, a row of pixels at a time: widest in the middle, one at the tips.
      const QRect b = box(px(5), px(9));
      const double middle = (b.height() - 1) / 2.0;
      for (int i = 0; i < b.height(); ++i) {
        // For a box 5 wide and 9 high, middle is 4. Row 0 gives fromMiddle 4/4.5, about 0.89, so
        // width 1. Row 4 gives fromMiddle 0, so width 5.
        const double fromMiddle = std::abs(i - middle) / (b.height() / 2.0);
        const int width = std::max(1, static_cast<int>(b.width() * (1.0 - fromMiddle) + 0.5));
        painter.fillRect(QRect(b.left(), b.top() + i, width, 1), ink);
      }
      break;
    }
  }
  painter.restore();
}

void TGridPainter::PaintRows(QPainter& painter) const {
  // Null rows mean no records: held is 0, so every row is drawn without text.
  const int held = view_.rows != nullptr ? static_cast<int>(view_.rows->size()) : 0;
  // Highlighted and Focused both highlight the cell; only Focused also adds the dotted rectangle.
  const bool showSelection = view_.focus != TCellFocus::None;
  const bool rowSelect = view_.options.testFlag(TGridOption::dgRowSelect);
  for (int r = 0; r < view_.rowsShown; ++r) {
    QRect indicator = geometry_.IndicatorRect(r);
    PaintFixedCell(painter, indicator);
    if (r == view_.currentRow && !indicator.isEmpty()) {
      PaintIndicatorMark(painter, indicator);
    }
    for (int c = view_.leftColumn; c <= LastColumn(); ++c) {
      const QRect cell = geometry_.CellRect(r, c);
      const bool highlighted = showSelection && r == view_.currentRow && (rowSelect || c == view_.selected);
      if (highlighted) {
        painter.fillRect(cell, palette_.color(QPalette::Highlight));
      }
      if (r < held) {
        const core::TField& field = *columns_[c].field;
        // The pending text replaces only the one cell on pendingRow whose field is the pending
        // field, matched by address.
        const bool pending = r == view_.pendingRow && &field == view_.pendingField;
        painter.setPen(palette_.color(highlighted ? QPalette::HighlightedText : QPalette::Text));
        const QString text = pending ? view_.pendingText : RowText((*view_.rows)[r], c);
        DrawCellText(painter, cell, text, field.Alignment() == core::TAlignment::taRightJustify);
      }
      // The focus rectangle goes only on the single current cell, never on a whole selected row.
      if (view_.focus == TCellFocus::Focused && r == view_.currentRow && c == view_.selected && !rowSelect) {
        PaintFocusRect(painter, cell);
      }
    }
  }
}

void TGridPainter::PaintFocusRect(QPainter& painter, QRect cell) const {
  painter.save();
  // The focus rectangle sits on a highlighted cell.
  QPen pen(palette_.color(QPalette::HighlightedText));
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Shrinking by one pixel keeps the one-pixel outline inside the cell.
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
      // The divider after the indicator column is drawn only when the indicator is shown.
      painter.drawLine(geometry_.IndicatorWidth(), top, geometry_.IndicatorWidth(), bottom);
    }
    for (int c = view_.leftColumn; c <= LastColumn(); ++c) {
      const int x = geometry_.ColumnX(c) + columns_[c].width;
      painter.drawLine(x, top, x, bottom);
    }
  }
  if (geometry_.RowLine() > 0) {
    // With titles, r starts at -1 so the first line falls under the title row at y = TitlePitch -
    // 1.
    const int firstRow = view_.options.testFlag(TGridOption::dgTitles) ? -1 : 0;
    for (int r = firstRow; r < view_.rowsShown; ++r) {
      const int y = geometry_.TitlePitch() + (r + 1) * geometry_.RowPitch() - 1;
      painter.drawLine(0, y, right, y);
    }
  }
}

void TGridPainter::PaintMoveMarker(QPainter& painter) const {
  // A moveTarget of -1 means no column is being moved.
  if (view_.moveTarget < 0) {
    return;
  }
  QRect target = geometry_.TitleRect(view_.moveTarget);
  if (target.isEmpty()) {
    return;
  }
  // The marker goes on the target's side toward which the column moves. It is 3 pixels wide,
  // centered on x, and runs from the top down to the bottom of the shown rows.
  const int x = view_.moveTarget < view_.moveColumn ? target.left() - 1 : target.right() + 1;
  painter.fillRect(QRect(x - 1, 0, 3, geometry_.RowsBottom(view_.rowsShown)), palette_.color(QPalette::Highlight));
}

}  // namespace controls
