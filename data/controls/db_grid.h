#pragma once
// TDBGrid: the data grid, bound to a data source through its own data link.
//
// It shows the records the dataset holds (as many as fit: its link's buffer count), one column
// per field, and acts on the table only through dataset operations. Its own state is what is on
// the screen: the columns, the current column and the leftmost one shown. The rest is done by
// collaborators, each in its own header: the geometry (grid_geometry.h), the cell editor's
// session (cell_edit_session.h), a column being dragged (column_drag.h), the painting
// (grid_painter.h) and the keys as actions (grid_actions.h). The grid holds the reactions to
// events and to its data link, and the wiring between them: db_grid.cpp (binding, layout,
// link reactions), grid_keys.cpp, grid_mouse.cpp, grid_scroll.cpp. An error of a dataset
// operation ends the event, slot or timer tick that raised it and goes to the error reporter
// (error_reporter.h); none leaves the grid into Qt.
#include <QAbstractScrollArea>
#include <exception>
#include <memory>
#include <vector>

#include "data/controls/cell_edit_session.h"
#include "data/controls/column_drag.h"
#include "data/controls/grid_actions.h"
#include "data/controls/grid_columns.h"
#include "data/controls/grid_geometry.h"
#include "data/controls/grid_options.h"
#include "data/controls/grid_painter.h"

namespace core {
class TDataSet;
class TDataSource;
class TField;
}  // namespace core

namespace controls {

class TCellEditor;
class TGridDataLink;
class TGridExport;
class TGridFind;

class TDBGrid : public QAbstractScrollArea, private TCellEditView {
  Q_OBJECT
 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  // Detaches from the old source first.
  void SetDataSource(core::TDataSource* source);
  core::TDataSource* DataSource() const;
  // The dataset of the source while the link is active, else null.
  core::TDataSet* DataSet() const;

  // Starts as StartupGridOptions(): the default set, with dgAlwaysShowEditor in a Korean locale.
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);

  // Columns, one per field while the dataset is open.
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  core::TField* ColumnField(int column) const { return columns_.at(column).field; }
  int ColumnWidth(int column) const { return columns_.at(column).width; }
  // The current column and its field (null without columns).
  int SelectedIndex() const { return selected_; }
  void SetSelectedIndex(int column);
  core::TField* SelectedField() const;
  int LeftColumn() const { return leftColumn_; }

  // Data rows that fit whole: the number of records the grid asks the dataset to hold.
  int VisibleRowCount() const { return geometry_.VisibleRows(); }
  // The row of the current record among the rows shown (0 on an empty table).
  int CurrentRow() const;
  // Viewport rectangles of a data cell, a title and an indicator cell (empty when hidden).
  QRect CellRect(int row, int column) const { return geometry_.CellRect(row, column); }
  QRect TitleRect(int column) const { return geometry_.TitleRect(column); }
  QRect IndicatorRect(int row) const { return geometry_.IndicatorRect(row); }
  int RowHeight() const { return geometry_.RowHeight(); }

  // The cell editor: its session, whether it is open, and the widget.
  const TCellEditSession& EditSession() const { return *session_; }
  bool EditorMode() const { return session_->IsOpen(); }
  TCellEditor* Editor() const { return session_->Editor(); }
  // Whether the editor holds text typed since it was last written or reloaded.
  bool EditorChanged() const { return session_->Changed(); }

  // Find and export to CSV (grid_find.h, grid_export.h), made on first use; the context menu
  // (grid_context_menu.cpp) offers them with Copy and Paste.
  TGridFind& Finder();
  TGridExport& Exporter();
  void ShowContextMenu(QPoint globalPos);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class TGridDataLink;

  // What the cell editor's session sees of the grid (cell_edit_session.h).
  QWidget& GridWidget() override { return *this; }
  QWidget& GridViewport() override { return *viewport(); }
  TGridOptions GridOptions() const override { return options_; }
  TEditCell CurrentCell() const override;

  // Data-link reactions (db_grid.cpp).
  void LinkActiveChanged();
  void LinkDataSetChanged();
  void LinkDataSetScrolled(int distance);
  void LinkLayoutChanged();
  void LinkRecordChanged(core::TField* field);
  void LinkEditingChanged();
  void LinkUpdateData();
  void LinkFocusControl(core::TField* field);

  // Layout (db_grid.cpp).
  void RebuildColumns();
  void UpdateLayout();
  void SetLeftColumn(int column);
  void ScrollToColumn(int column);
  bool HasFocusWithin() const;
  int RowsShown() const;
  // Takes the records' cell texts and the current row as the dataset holds them now.
  void TakeRows();
  TGridState PaintedState() const;
  void Paint();

  // Keys (grid_keys.cpp): each key is mapped to an action, then acted on.
  void HandleKey(QKeyEvent* event);
  void Act(TGridAction action);
  void NextRow();
  void PriorRow();
  void MoveToCell(TGridAction tab);
  void MoveToColumn(int column);
  void Enter();
  void Escape();
  void EditCell();
  void InsertRecord();
  void DeleteRecord();
  void Copy();
  void TypeIntoCell(QKeyEvent* event);

  // Mouse (grid_mouse.cpp).
  void PressAt(QMouseEvent* event);
  void DragTo(QPoint pos);
  void FinishDrag();
  void AutoScrollTick();
  void WriteBackWidths();

  // Scroll bars (grid_scroll.cpp).
  void UpdateScrollBars();
  void VerticalAction(int action);
  void VerticalReleased();
  // Stops the bar's press and reports the error of a failed move once the bar is done.
  void VerticalMoveFailed(std::exception_ptr error);
  int VerticalPosition() const;

  std::unique_ptr<TGridDataLink> link_;
  TGridOptions options_;
  std::vector<TGridColumn> columns_;
  // The records' cell texts and the current row as the last notification left them (painted).
  std::vector<std::vector<QString>> heardRows_;
  int heardCurrentRow_ = 0;
  TGridGeometry geometry_;
  int selected_ = 0;
  int leftColumn_ = 0;
  int wheelAccumulated_ = 0;
  std::unique_ptr<TCellEditSession> session_;
  TColumnDrag drag_;
  TGridFind* find_ = nullptr;      // a child object
  TGridExport* export_ = nullptr;  // a child object
};

}  // namespace controls
