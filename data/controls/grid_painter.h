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
class TField;
}  // namespace core

namespace controls {

// The grid's one state as painted: closed (titles only), or the dataset's state, which the
// current record's indicator mark shows.
enum class TGridState { Closed, Browsing, Editing, Inserting };

// How the current cell (or row) shows: not at all, highlighted, or highlighted with a focus
// rectangle (the grid or its editor has the focus).
enum class TCellFocus { None, Highlighted, Focused };

// What the grid shows beside its geometry and columns: the rows on screen as texts and states,
// as a delegate sees its view through a style option.
struct TGridView {
  TGridState state = TGridState::Closed;
  TGridOptions options;
  int leftColumn = 0;
  int selected = 0;    // the current column
  int currentRow = 0;  // the current record's row
  int rowsShown = 0;   // rows drawn: the records held, at least 1 while open
  TCellFocus focus = TCellFocus::None;
  int moveColumn = -1;  // a column being moved, and the column where it would go
  int moveTarget = -1;  // (-1: no marker)
  // A text typed into the closed editor and not yet written, shown in its cell in place of
  // the field's value: what a move will write.
  const core::TField* pendingField = nullptr;
  int pendingRow = -1;
  QString pendingText;
  // The cell texts of the records as the grid last heard of them, by row and column: a change
  // whose broadcast stopped before the grid is not shown. Null: no records.
  const std::vector<std::vector<QString>>* rows = nullptr;
};

class TGridPainter {
 public:
  TGridPainter(const TGridGeometry& geometry, const std::vector<TGridColumn>& columns, const QPalette& palette,
               const TGridView& view)
      : geometry_(geometry), columns_(columns), palette_(palette), view_(view) {}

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
  const QPalette& palette_;
  const TGridView& view_;
};

}  // namespace controls
