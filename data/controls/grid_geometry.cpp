/*
 * Lays out the grid from values that Update copies in: column widths, the leftmost column shown,
 * the viewport size, the row height from the font, and the options' lines, titles and indicator.
 * Every other method reads only these copies. Update must therefore run after any change to the
 * font, columns, options, scroll position or size, and before painting or hit testing. Columns run
 * left to right from leftColumn_, each taking its width plus colLine_.
 */
#include "data/controls/grid_geometry.h"

#include <algorithm>

namespace controls {

void TGridGeometry::Update(TGridOptions options, const QFontMetrics& metrics, const std::vector<TGridColumn>& columns,
                           int leftColumn, QSize viewport, int dpi) {
  widths_.clear();
  for (const TGridColumn& column : columns) {
    widths_.push_back(column.width);
  }
  // Clamped into the column range; with no columns it becomes 0.
  leftColumn_ = std::clamp(leftColumn, 0, std::max(0, ColumnCount() - 1));
  viewport_ = viewport;
  rowHeight_ = metrics.height() + 3;
  // The scale is taken against 96 dpi. At 144 dpi it is 1.5, and the indicator becomes 17 pixels
  // (11 × 1.5 + 0.5, truncated); it never drops below 11.
  markScale_ = dpi > 0 ? dpi / 96.0 : 1.0;
  indicatorWidth_ = std::max(kIndicatorWidth, static_cast<int>(kIndicatorWidth * markScale_ + 0.5));
  rowLine_ = options.testFlag(TGridOption::dgRowLines) ? 1 : 0;
  colLine_ = options.testFlag(TGridOption::dgColLines) ? 1 : 0;
  titles_ = options.testFlag(TGridOption::dgTitles);
  indicator_ = options.testFlag(TGridOption::dgIndicator);
}

int TGridGeometry::VisibleRows() const {
  // Adding rowLine_ lets the last row fit without its trailing line. With a 200-pixel viewport,
  // 21-pixel rows and 1-pixel lines, (200 - 22 + 1) / 22 gives 8.
  int rows = (viewport_.height() - TitlePitch() + rowLine_) / RowPitch();
  return std::max(1, rows);
}

int TGridGeometry::ColumnX(int column) const {
  if (column < leftColumn_ || column >= ColumnCount()) {
    return -1;
  }
  int x = IndicatorPitch();
  for (int c = leftColumn_; c < column; ++c) {
    x += widths_[c] + colLine_;
  }
  // A column counts as shown when it starts inside the viewport, even if its right side is cut
  // off.
  return x < viewport_.width() ? x : -1;
}

int TGridGeometry::LastShownColumn() const {
  int x = IndicatorPitch();
  int last = leftColumn_;
  for (int c = leftColumn_; c < ColumnCount() && x < viewport_.width(); ++c) {
    last = c;
    x += widths_[c] + colLine_;
  }
  return last;
}

int TGridGeometry::MaxLeftColumn() const {
  int room = viewport_.width() - IndicatorPitch();
  int used = 0;
  for (int c = ColumnCount() - 1; c >= 0; --c) {
    used += widths_[c] + colLine_;
    if (used > room) {
      // c is the first column from the right that no longer fits, so every column after c + 1
      // fits. The cap at the last column covers the case where the last column alone is too wide.
      return std::min(c + 1, ColumnCount() - 1);
    }
  }
  return 0;
}

int TGridGeometry::LeftColumnShowing(int column) const {
  if (column < leftColumn_) {
    return column;
  }
  int room = viewport_.width() - IndicatorPitch();
  int left = leftColumn_;
  auto span = [this, column](int from) {
    int used = 0;
    for (int c = from; c <= column; ++c) {
      used += widths_[c] + colLine_;
    }
    return used;
  };
  // Moves the left edge right until the column fits whole, stopping at the column itself when it
  // alone is wider than the room.
  while (left < column && span(left) > room) {
    ++left;
  }
  return left;
}

QRect TGridGeometry::CellRect(int row, int column) const {
  int x = ColumnX(column);
  if (x < 0) {
    return {};
  }
  return QRect(x, TitlePitch() + row * RowPitch(), widths_[column], rowHeight_);
}

QRect TGridGeometry::TitleRect(int column) const {
  int x = ColumnX(column);
  if (x < 0 || !titles_) {
    return {};
  }
  return QRect(x, 0, widths_[column], rowHeight_);
}

QRect TGridGeometry::IndicatorRect(int row) const {
  if (!indicator_) {
    return {};
  }
  return QRect(0, TitlePitch() + row * RowPitch(), indicatorWidth_, rowHeight_);
}

QRect TGridGeometry::CornerRect() const {
  if (!indicator_ || !titles_) {
    return {};
  }
  return QRect(0, 0, indicatorWidth_, rowHeight_);
}

int TGridGeometry::ColumnsRight() const {
  int x = IndicatorPitch();
  for (int c = leftColumn_; c < ColumnCount() && x < viewport_.width(); ++c) {
    x += widths_[c] + colLine_;
  }
  return x;
}

int TGridGeometry::RowsBottom(int rowsShown) const { return TitlePitch() + rowsShown * RowPitch(); }

TGridHit TGridGeometry::HitTest(QPoint point, int rowsShown) const {
  TGridHit hit;
  const int x = point.x();
  const int y = point.y();
  // Points right of the last shown column or below the drawn rows are Outside.
  if (x < 0 || y < 0 || x >= ColumnsRight() || y >= RowsBottom(rowsShown)) {
    return hit;
  }
  int column = -1;
  int left = IndicatorPitch();
  for (int c = leftColumn_; c < ColumnCount(); ++c) {
    int right = left + widths_[c] + colLine_;
    if (x >= left && x < right) {
      column = c;
      break;
    }
    left = right;
  }
  const bool inTitle = y < TitlePitch();
  if (inTitle) {
    // A border is the line after a column; the zone reaches a few pixels to either side.
    int edge = IndicatorPitch();
    for (int c = leftColumn_; c < ColumnCount(); ++c) {
      edge += widths_[c];
      // With a border edge at 100 and 1-pixel lines, x from 97 to 103 resizes that column; the
      // first border in range wins.
      if (x >= edge - kResizeZone && x <= edge + colLine_ + kResizeZone - 1) {
        hit.resizeColumn = c;
        break;
      }
      edge += colLine_;
    }
    hit.area = column < 0 ? TGridArea::Corner : TGridArea::Title;
    hit.column = column;
    // Over the indicator's title cell, no column is resized.
    if (column < 0) {
      hit.resizeColumn = -1;
    }
    return hit;
  }
  // Counted from the top data row; a point on a row line belongs to the row above it.
  hit.row = (y - TitlePitch()) / RowPitch();
  hit.column = column;
  hit.area = column < 0 ? TGridArea::Indicator : TGridArea::Cell;
  return hit;
}

}  // namespace controls
