#pragma once
// Where the grid's rows, columns and cells lie in its viewport, and what a point hits.
//
// Rows: a title row (dgTitles), then the data rows, each the font's height plus 3 pixels and a
// 1-pixel line (dgRowLines). Columns: the 11-pixel indicator (dgIndicator), then the data
// columns from the leftmost one shown, each followed by a 1-pixel line (dgColLines).
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

#include "data/controls/grid_columns.h"
#include "data/controls/grid_options.h"

namespace controls {

enum class TGridArea {
  Outside,    // below the rows or right of the columns
  Corner,     // the indicator's title cell
  Title,      // a column's title
  Indicator,  // the indicator cell of a data row
  Cell,       // a data cell
};

struct TGridHit {
  TGridArea area = TGridArea::Outside;
  int row = -1;           // data row (Indicator, Cell)
  int column = -1;        // data column (Title, Cell)
  int resizeColumn = -1;  // Title: the column whose right border is under the point
};

class TGridGeometry {
 public:
  static constexpr int kIndicatorWidth = 11;  // at 96 dots per inch
  static constexpr int kResizeZone = 3;       // pixels either side of a title border

  // dpi: the screen's density, to which the indicator and its marks scale.
  void Update(TGridOptions options, const QFontMetrics& metrics, const std::vector<TGridColumn>& columns,
              int leftColumn, QSize viewport, int dpi = 96);

  int RowHeight() const { return rowHeight_; }
  int RowPitch() const { return rowHeight_ + rowLine_; }
  int TitlePitch() const { return titles_ ? RowPitch() : 0; }
  int IndicatorWidth() const { return indicatorWidth_; }
  int IndicatorPitch() const { return indicator_ ? indicatorWidth_ + colLine_ : 0; }
  // The indicator marks' size over their size at 96 dots per inch.
  double MarkScale() const { return markScale_; }
  int ColumnLine() const { return colLine_; }
  int RowLine() const { return rowLine_; }
  int ColumnCount() const { return static_cast<int>(widths_.size()); }
  int LeftColumn() const { return leftColumn_; }
  QSize Viewport() const { return viewport_; }

  // Data rows that fit whole below the title row; at least 1.
  int VisibleRows() const;
  // The left edge of a column, or -1 when it is not shown (left of the leftmost column shown,
  // or starting past the viewport's right edge).
  int ColumnX(int column) const;
  // The last column that is at least partly shown.
  int LastShownColumn() const;
  // The leftmost column with which every column from there on fits; 0 when all fit.
  int MaxLeftColumn() const;
  // The leftmost column with which the given column is shown whole (or first, when too wide).
  int LeftColumnShowing(int column) const;

  // Cell rectangles without their lines; empty when the column is not shown.
  QRect CellRect(int row, int column) const;
  QRect TitleRect(int column) const;
  QRect IndicatorRect(int row) const;
  QRect CornerRect() const;
  // The right edge of the last column shown and the bottom of the rows shown.
  int ColumnsRight() const;
  int RowsBottom(int rowsShown) const;

  // What a point hits when rowsShown data rows are drawn.
  TGridHit HitTest(QPoint point, int rowsShown) const;

 private:
  std::vector<int> widths_;
  int leftColumn_ = 0;
  QSize viewport_;
  int rowHeight_ = 17;
  int indicatorWidth_ = kIndicatorWidth;
  double markScale_ = 1.0;
  int rowLine_ = 1;
  int colLine_ = 1;
  bool titles_ = true;
  bool indicator_ = true;
};

}  // namespace controls
