#pragma once
// TDBGrid: the data grid, bound to a data source through its own data link.
//
// It shows the records the dataset holds (as many as fit: its link's buffer count), one column
// per field, and acts on the table only through dataset operations. Its own state is what is on
// the screen (current column, leftmost column shown, a column being dragged) and the cell
// editor with its pending text. Errors of the dataset operations leave its event handlers as
// exceptions, for the application's notify override to show.
//
// The implementation is split by concern: db_grid.cpp (binding, data-link reactions, the
// editor's life), grid_paint.cpp, grid_keys.cpp, grid_mouse.cpp, grid_scroll.cpp.
#include <QAbstractScrollArea>
#include <QTimer>
#include <exception>
#include <memory>
#include <vector>

#include "data/controls/grid_columns.h"
#include "data/controls/grid_geometry.h"
#include "data/controls/grid_options.h"

class QPainter;

namespace core {
class TDataSet;
class TDataSource;
class TField;
}  // namespace core

namespace controls {

class TCellEditor;
class TGridDataLink;

// How an opening editor places the caret.
enum class TEditorCaret { SelectAll, AtEnd };

class TDBGrid : public QAbstractScrollArea {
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

  // The cell editor: whether it is open, and the widget.
  bool EditorMode() const { return editorOpen_; }
  TCellEditor* Editor() const { return editor_; }
  // Whether the editor holds text typed since it was last written or reloaded.
  bool EditorChanged() const;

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
  friend class TCellEditor;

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

  // The cell editor's life (db_grid.cpp).
  bool CanShowEditor() const;
  void OpenEditor(TEditorCaret caret);
  // Hides the editor; its text and changed mark stay, pending.
  void CloseEditor();
  // Closes the editor as a move or Esc does: not with dgAlwaysShowEditor, which keeps it open.
  void CloseEditorUnlessAlwaysShown();
  void PlaceEditor();
  // Puts the field's current value back into the editor and clears the changed mark.
  void ReloadEditor();
  // Writes a changed editor text into its field (no post); the field's error propagates.
  void WriteEditorText();
  // The one gate of every change of the editor's text: the field must be modifiable (else the
  // change is dropped), each typed character valid for it (else a beep), and the dataset must
  // enter edit state through AutoEdit (its error propagates). True when the change may go on.
  bool BeginEditorChange(const QString& typed);
  // The editor's text changed by the user: sets the changed mark, or undoes a change that
  // reached it without passing the gate.
  void EditorTextEdited();
  // Focus moved away from the grid or its editor.
  void FocusLeft(Qt::FocusReason reason);
  bool InsertedUntouched() const;

  // Keys (grid_keys.cpp).
  void HandleKey(QKeyEvent* event);
  void HandleControlKey(QKeyEvent* event);
  void NextRow();
  void PriorRow();
  void TabMove(bool forward);
  void MoveToColumn(int column);
  void EnterKey();
  void EscapeKey();
  void F2Key();
  void DeleteRecordKey();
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
  // Stops the bar's press and reports the error of a failed move through the event loop.
  void VerticalMoveFailed(std::exception_ptr error);
  int VerticalPosition() const;

  // Painting (grid_paint.cpp).
  void PaintTitles(QPainter& painter) const;
  void PaintRows(QPainter& painter) const;
  void PaintIndicatorMark(QPainter& painter, QRect rect) const;
  void PaintFixedCell(QPainter& painter, QRect rect) const;
  void PaintDragMarker(QPainter& painter) const;

  std::unique_ptr<TGridDataLink> link_;
  TGridOptions options_;
  std::vector<TGridColumn> columns_;
  TGridGeometry geometry_;
  int selected_ = 0;
  int leftColumn_ = 0;

  TCellEditor* editor_ = nullptr;
  bool editorOpen_ = false;
  core::TField* editorField_ = nullptr;  // the field the editor's text belongs to
  int editorRow_ = 0;                    // the row the editor was opened on
  int wheelAccumulated_ = 0;

  enum class TDrag { None, PendingMove, Moving, Resizing };
  TDrag drag_ = TDrag::None;
  int dragColumn_ = -1;  // the column moved or resized
  int dragTarget_ = -1;  // where a moved column goes
  int dragStartX_ = 0;
  int dragStartWidth_ = 0;
  QPoint dragPos_;
  QTimer autoScroll_;
};

}  // namespace controls
