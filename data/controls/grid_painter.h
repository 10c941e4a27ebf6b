#pragma once
// TGridPainter: draws the grid from what it is given, changing nothing: the titles, the
// indicator with the current record's mark, the cells of the records held (and no others), the
// lines, and the marker of a column being moved.
#include <QPalette>
#include <QRect>
#include <QString>
#include <vector>

#include "data/controls/grid_columns.h"
#include "data/controls/grid_geometry.h"
#include "data/controls/grid_options.h"

class QPainter;

namespace core {
class TDataSet;
class TField;
}  // namespace core

namespace controls {

// What the grid shows beside its geometry and columns.
struct TGridView {
  TGridOptions options;
  int leftColumn = 0;
  int selected = 0;            // the current column
  int currentRow = 0;          // the current record's row
  int rowsShown = 0;           // rows drawn: the records held, at least 1 while open
  bool showSelection = false;  // the current cell (or row) is highlighted
  int moveColumn = -1;         // a column being moved, and the column where it would go
  int moveTarget = -1;         // (-1: no marker)
  bool focused = false;        // the grid or its editor has the focus: a focus rectangle
  // A text typed into the closed editor and not yet written, shown in its cell in place of
  // the field's value: what a move will write.
  const core::TField* pendingField = nullptr;
  int pendingRow = -1;
  QString pendingText;
  // The cell texts of the records as the grid last heard of them, by row and column: a change
  // whose broadcast stopped before the grid is not shown. Null: read from the dataset.
  const std::vector<std::vector<QString>>* rows = nullptr;
};

class TGridPainter {
 public:
  // dataSet is null while the grid's source is closed: titles only.
  TGridPainter(const TGridGeometry& geometry, const std::vector<TGridColumn>& columns, const core::TDataSet* dataSet,
               const QPalette& palette, const TGridView& view)
      : geometry_(geometry), columns_(columns), dataSet_(dataSet), palette_(palette), view_(view) {}

  // Paints the whole of `area`, the viewport's rectangle.
  void Paint(QPainter& painter, QRect area) const;

 private:
  void PaintTitles(QPainter& painter) const;
  void PaintRows(QPainter& painter) const;
  void PaintLines(QPainter& painter) const;
  void PaintIndicatorMark(QPainter& painter, QRect rect) const;
  void PaintFixedCell(QPainter& painter, QRect rect) const;
  // A dotted rectangle just inside the current cell of a focused grid.
  void PaintFocusRect(QPainter& painter, QRect cell) const;
  void PaintMoveMarker(QPainter& painter) const;
  int LastColumn() const;

  const TGridGeometry& geometry_;
  const std::vector<TGridColumn>& columns_;
  const core::TDataSet* dataSet_;
  const QPalette& palette_;
  const TGridView& view_;
};

}  // namespace controls
