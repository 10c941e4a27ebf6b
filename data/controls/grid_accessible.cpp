/*
 * Presents a TDBGrid to screen readers as a table, through a factory installed once with
 * QAccessible. TRowNumbering maps table rows onto the records the dataset holds. It uses the
 * dataset's record numbers when RecNo and RecordCount agree with the held records; otherwise the
 * rows are simply the held records. Column titles and data cells are TGridCellAccessible objects
 * registered with QAccessible and cached by (row, column), with row -1 for titles.
 * ReportGridToAccessibility runs Report, which compares a fresh snapshot with the last one. From
 * that comparison it sends reset, visible-data, name-change, selection and focus events.
 * TFocusWatch notes the grid's focus-ins for that comparison.
 */
#include "data/controls/grid_accessible.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "data/controls/cell_editor.h"
#include "data/controls/db_grid.h"
#include "data/controls/grid_columns.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {
namespace {

// How the reader's rows map onto the records held: row `first + i` is the record held at i.
struct TRowNumbering {
  bool byDataSet = false;  // the dataset's record numbers, else the records held
  int count = 0;           // the rows of the table
  int first = 0;           // the row of the first record held
  // The number of records the dataset holds, which is also the number of data rows that have
  // cells.
  int held = 0;

  bool operator==(const TRowNumbering&) const = default;
};

// Values below 0 become 0 and values above INT_MAX become INT_MAX.
int ClampToInt(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, 0, INT_MAX)); }

// Reads only what the dataset already knows; an error of the engine leaves the records held.
TRowNumbering NumberingOf(const TDBGrid& grid) {
  TRowNumbering n;
  const core::TDataSet* ds = grid.DataSet();
  if (ds == nullptr) {
    return n;
  }
  n.held = ds->RecordsHeld();
  n.count = n.held;
  try {
    // Example: with 10 held, RecNo 57, ActiveRecord 3 and RecordCount 200, the numbering is by
    // dataset with count 200 and first 57-1-3=53. Held record 0 is then table row 53, and the
    // current record is row 56.
    const std::int64_t recNo = ds->RecNo();
    // RecordCount is asked for only when RecNo is a real record number. Otherwise count is -1,
    // which fails the test below and keeps the held-record numbering.
    const std::int64_t count = recNo >= 1 ? ds->RecordCount() : -1;
    if (n.held > 0 && count >= n.held && recNo <= count) {
      n.byDataSet = true;
      n.count = ClampToInt(count);
      n.first = ClampToInt(recNo - 1 - ds->ActiveRecord());
    }
  } catch (...) {
  }
  return n;
}

bool HasTitles(const TDBGrid& grid) { return grid.Options().testFlag(TGridOption::dgTitles); }

// An empty local rect, such as a hidden cell, stays empty instead of becoming a zero-size rect at
// a mapped point.
QRect GlobalRect(const TDBGrid& grid, QRect local) {
  if (local.isEmpty()) {
    return {};
  }
  return {grid.viewport()->mapToGlobal(local.topLeft()), local.size()};
}

// A data cell (row >= 0, a row of the table) or a column title (row -1). It stays valid while
// its record is held and its column exists.
class TGridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  TGridCellAccessible(TDBGrid* grid, int row, int column) : grid_(grid), row_(row), column_(column) {}

  int Row() const { return row_; }
  int Column() const { return column_; }
  // The record held at this cell's row, or -1 when it is held no more.
  int HeldRow() const {
    const TRowNumbering n = NumberingOf(*grid_);
    const int held = row_ - n.first;
    return held >= 0 && held < n.held ? held : -1;
  }

  // grid_ is a QPointer, so the cell turns invalid once the grid is destroyed. A title is valid
  // only while titles are shown.
  bool isValid() const override {
    if (grid_ == nullptr || column_ >= grid_->ColumnCount()) {
      return false;
    }
    return row_ < 0 ? HasTitles(*grid_) : HeldRow() >= 0;
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ != nullptr ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(grid_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  // Only the Name text is given. For a title it is the field's label; for a data cell it is the
  // cell text of the held record.
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) {
      return {};
    }
    const core::TField& field = *grid_->ColumnField(column_);
    if (row_ < 0) {
      return QString::fromStdString(field.DisplayLabel());
    }
    return CellText(*grid_->DataSet(), HeldRow(), field);
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid()) {
      return {};
    }
    return GlobalRect(*grid_, row_ < 0 ? grid_->TitleRect(column_) : grid_->CellRect(HeldRow(), column_));
  }

  QAccessible::Role role() const override { return row_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // An empty rect, as for a column scrolled out of view, marks the cell both invisible and
    // offscreen.
    s.invisible = s.offscreen = rect().isEmpty();
    if (row_ < 0) {
      return s;
    }
    s.focusable = s.selectable = true;
    s.selected = isSelected();
    s.focused = s.selected && grid_->hasFocus();
    // A cell is read-only when its column's field cannot be modified.
    s.readOnly = !grid_->ColumnField(column_)->CanModify();
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Titles do not offer the table-cell interface; only data rows do.
    if (t == QAccessible::TableCellInterface && row_ >= 0) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  int columnIndex() const override { return column_; }
  // This is the table row, not the held index, so under dataset numbering it is the record number
  // minus one.
  int rowIndex() const override { return row_; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> columnHeaderCells() const override;
  bool isSelected() const override {
    // Only the current record's row can be selected. With dgRowSelect every cell of that row is
    // selected; otherwise only the current column's cell is.
    if (!isValid() || row_ < 0 || HeldRow() != grid_->CurrentRow()) {
      return false;
    }
    return grid_->Options().testFlag(TGridOption::dgRowSelect) || column_ == grid_->SelectedIndex();
  }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<TDBGrid> grid_;
  int row_;
  int column_;
};

// Notes the grid's taking the focus: Qt then tells the reader the grid has it, and the next
// report names the cell.
class TFocusWatch : public QObject {
 public:
  // The watch is a child of the grid and filters the grid's events. Returning false lets every
  // event go on to the grid.
  explicit TFocusWatch(QWidget* grid) : QObject(grid) { grid->installEventFilter(this); }
  // Reading the flag clears it, so each focus-in is counted by one report only.
  bool TakeFocusIn() { return std::exchange(focusIn_, false); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      focusIn_ = true;
    }
    return false;
  }

 private:
  bool focusIn_ = false;
};

// The grid as a table. Its children are the column titles (when shown), then the cells of the
// records held, row by row.
class TGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TGridAccessible(TDBGrid* grid)
      : QAccessibleWidget(grid, QAccessible::Table), focusWatch_(new TFocusWatch(grid)) {}
  ~TGridAccessible() override {
    // The cached cells are deregistered first. focusWatch_ is a QPointer, so if the grid already
    // destroyed it, the pointer is null and the delete does nothing.
    ClearCells();
    delete focusWatch_;
  }

  TDBGrid* Grid() const { return static_cast<TDBGrid*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  int TitleCount() const { return HasTitles(*Grid()) ? Grid()->ColumnCount() : 0; }

  // Example: with titles shown, 4 columns and 3 held records, there are 4+12=16 children.
  int childCount() const override { return TitleCount() + NumberingOf(*Grid()).held * Grid()->ColumnCount(); }

  QAccessibleInterface* child(int index) const override {
    const int columns = Grid()->ColumnCount();
    if (index < 0 || columns == 0) {
      return nullptr;
    }
    if (index < TitleCount()) {
      return Title(index);
    }
    // Example: with 4 columns and titles shown, index 9 becomes 5, which is held row 1, column 1,
    // or table row first+1.
    index -= TitleCount();
    const TRowNumbering n = NumberingOf(*Grid());
    if (index >= n.held * columns) {
      return nullptr;
    }
    return Cell(n.first + index / columns, index % columns);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* cell = dynamic_cast<const TGridCellAccessible*>(child);
    if (cell == nullptr || !cell->isValid()) {
      return -1;
    }
    // A title's index is its column; a data cell's index is the inverse of child's arithmetic.
    if (cell->Row() < 0) {
      return cell->Column();
    }
    return TitleCount() + cell->HeldRow() * Grid()->ColumnCount() + cell->Column();
  }

  // The open editor lies over its cell: what is under the point is the editor.
  QAccessibleInterface* childAt(int x, int y) const override {
    // The reader's point is global and is mapped into the viewport, where the cell and editor
    // rects live.
    const QPoint local = Grid()->viewport()->mapFromGlobal(QPoint(x, y));
    if (Grid()->EditorMode() && Grid()->Editor()->geometry().contains(local)) {
      return QAccessible::queryAccessibleInterface(Grid()->Editor());
    }
    for (int c = 0; c < Grid()->ColumnCount(); ++c) {
      // Title rects are tested only while titles are shown.
      if (TitleCount() > 0 && Grid()->TitleRect(c).contains(local)) {
        return Title(c);
      }
      const TRowNumbering n = NumberingOf(*Grid());
      for (int r = 0; r < n.held; ++r) {
        if (Grid()->CellRect(r, c).contains(local)) {
          return Cell(n.first + r, c);
        }
      }
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    if (Grid()->hasFocus()) {
      // While the grid has focus, the focused child is the current cell, not a child widget.
      return CurrentCell();
    }
    return QAccessibleWidget::focusChild();
  }

  // The table.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  int columnCount() const override { return Grid()->ColumnCount(); }
  int rowCount() const override { return NumberingOf(*Grid()).count; }
  QString columnDescription(int column) const override {
    if (column < 0 || column >= Grid()->ColumnCount()) {
      return {};
    }
    return QString::fromStdString(Grid()->ColumnField(column)->DisplayLabel());
  }
  QString rowDescription(int) const override { return {}; }

  QAccessibleInterface* cellAt(int row, int column) const override {
    const TRowNumbering n = NumberingOf(*Grid());
    // Rows are table rows, so only those inside the held window, first to first+held-1, give a
    // cell.
    if (column < 0 || column >= Grid()->ColumnCount() || row < n.first || row >= n.first + n.held) {
      return nullptr;
    }
    return Cell(row, column);
  }

  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    if (QAccessibleInterface* current = CurrentCell()) {
      // With dgRowSelect the whole current row is selected; otherwise just the current cell.
      if (Grid()->Options().testFlag(TGridOption::dgRowSelect)) {
        const int row = current->tableCellInterface()->rowIndex();
        for (int c = 0; c < Grid()->ColumnCount(); ++c) {
          cells.append(Cell(row, c));
        }
      } else {
        cells.append(current);
      }
    }
    return cells;
  }
  int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
  QList<int> selectedRows() const override {
    QAccessibleInterface* current = CurrentCell();
    if (current == nullptr || !Grid()->Options().testFlag(TGridOption::dgRowSelect)) {
      return {};
    }
    return {current->tableCellInterface()->rowIndex()};
  }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  bool isRowSelected(int row) const override { return selectedRows().contains(row); }
  QList<int> selectedColumns() const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  bool isColumnSelected(int) const override { return false; }
  // A reader's requests to select change nothing: moving through the table is the user's.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The cell of a row of the table, made on first use and kept while its record is held.
  QAccessibleInterface* Cell(int row, int column) const {
    // Each (row, column) is registered once and stored by id, so repeated requests return the same
    // interface until it is pruned or cleared.
    const auto key = std::make_pair(row, column);
    auto found = cells_.find(key);
    if (found == cells_.end()) {
      found =
          cells_.emplace(key, QAccessible::registerAccessibleInterface(new TGridCellAccessible(Grid(), row, column)))
              .first;
    }
    return QAccessible::accessibleInterface(found->second);
  }
  QAccessibleInterface* Title(int column) const { return Cell(-1, column); }

  QAccessibleInterface* CurrentCell() const {
    const TRowNumbering n = NumberingOf(*Grid());
    if (n.held == 0 || Grid()->ColumnCount() == 0) {
      return nullptr;
    }
    // CurrentRow is an index among the rows shown, so first is added to turn it into a table row.
    return Cell(n.first + Grid()->CurrentRow(), Grid()->SelectedIndex());
  }

  void Report();

 private:
  // What the grid showed when it last reported.
  struct TShown {
    TRowNumbering numbering;
    std::vector<QString> titles;
    std::vector<QString> texts;  // held rows x columns
    // Stays -1 when there were no held rows or no columns.
    int currentRow = -1;         // a row of the table
    int currentColumn = -1;
    bool focused = false;

    QString Text(int row, int column) const {
      const int held = row - numbering.first;
      const int columns = static_cast<int>(titles.size());
      if (held < 0 || held >= numbering.held) {
        return {};
      }
      // The texts are stored row by row, column by column. Rows outside the held window read as
      // empty.
      return texts[static_cast<std::size_t>(held * columns + column)];
    }
  };

  TShown Capture() const;
  void ClearCells();
  // Drops the cells of records no longer held.
  void PruneCells(const TRowNumbering& n);
  void SendAboutCurrent(const TShown& now);

  mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;  // (row, column): row -1 the titles
  TShown shown_;
  bool reported_ = false;
  QPointer<TFocusWatch> focusWatch_;
};

QList<QAccessibleInterface*> TGridCellAccessible::columnHeaderCells() const {
  auto* table = dynamic_cast<TGridAccessible*>(parent());
  if (table == nullptr || !isValid() || !HasTitles(*grid_)) {
    return {};
  }
  return {table->Title(column_)};
}

TGridAccessible::TShown TGridAccessible::Capture() const {
  TShown s;
  const TDBGrid& grid = *Grid();
  s.numbering = NumberingOf(grid);
  const int columns = grid.ColumnCount();
  for (int c = 0; c < columns; ++c) {
    s.titles.push_back(QString::fromStdString(grid.ColumnField(c)->DisplayLabel()));
  }
  // The text of every held cell is captured, so Report can tell which of the cells a reader asked
  // for changed.
  for (int r = 0; r < s.numbering.held; ++r) {
    for (int c = 0; c < columns; ++c) {
      s.texts.push_back(CellText(*grid.DataSet(), r, *grid.ColumnField(c)));
    }
  }
  // Without held rows or columns there is no current cell, and the -1 defaults with focused false
  // remain.
  if (s.numbering.held > 0 && columns > 0) {
    s.currentRow = s.numbering.first + grid.CurrentRow();
    s.currentColumn = grid.SelectedIndex();
    s.focused = grid.hasFocus();
  }
  return s;
}

void TGridAccessible::ClearCells() {
  for (const auto& [key, id] : cells_) {
    QAccessible::deleteAccessibleInterface(id);
  }
  cells_.clear();
}

void TGridAccessible::PruneCells(const TRowNumbering& n) {
  for (auto it = cells_.begin(); it != cells_.end();) {
    const int row = it->first.first;
    // Titles (row -1) are never pruned; data cells go once their row leaves the held window.
    if (row >= 0 && (row < n.first || row >= n.first + n.held)) {
      QAccessible::deleteAccessibleInterface(it->second);
      it = cells_.erase(it);
    } else {
      ++it;
    }
  }
}

void TGridAccessible::SendAboutCurrent(const TShown& now) {
  QAccessibleInterface* current = CurrentCell();
  if (current == nullptr) {
    return;
  }
  // Selection is always sent; Focus is added only while the grid has focus.
  QAccessibleEvent selection(this, QAccessible::Selection);
  selection.setChild(indexOfChild(current));
  QAccessible::updateAccessibility(&selection);
  if (now.focused) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(indexOfChild(current));
    QAccessible::updateAccessibility(&focus);
  }
}

void TGridAccessible::Report() {
  TShown now = Capture();
  const TRowNumbering& was = shown_.numbering;
  // Under held-record numbering, a scroll renumbers every row, so any change to the numbering
  // counts as a new table. Under dataset numbering, rows keep their record numbers across a
  // scroll.
  const bool sameTable = reported_ && now.titles == shown_.titles && now.numbering.byDataSet == was.byDataSet &&
                         now.numbering.count == was.count && (now.numbering.byDataSet || now.numbering == was);
  if (!sameTable) {
    // On a new table every cached cell is dropped, since its row may now mean another record.
    ClearCells();
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  } else {
    PruneCells(now.numbering);
    // The held window moved or changed size, for example after a scroll.
    if (now.numbering.first != was.first || now.numbering.held != was.held) {
      QAccessibleEvent scrolled(this, QAccessible::VisibleDataChanged);
      QAccessible::updateAccessibility(&scrolled);
    }
    // The cells a reader has asked for, whose text changed while their record stayed held.
    const int columns = static_cast<int>(now.titles.size());
    // Example: rows 10-29 before and 15-34 now overlap in rows 15-29. Only cells of those rows
    // already in cells_ can send NameChanged.
    const int from = std::max(now.numbering.first, was.first);
    const int to = std::min(now.numbering.first + now.numbering.held, was.first + was.held);
    for (int row = from; row < to; ++row) {
      for (int c = 0; c < columns; ++c) {
        if (cells_.count({row, c}) != 0 && now.Text(row, c) != shown_.Text(row, c)) {
          QAccessibleEvent changed(Cell(row, c), QAccessible::NameChanged);
          QAccessible::updateAccessibility(&changed);
        }
      }
    }
  }
  const bool moved = now.currentRow != shown_.currentRow || now.currentColumn != shown_.currentColumn;
  // The flag is taken on every report, so a focus-in counts only toward the next report.
  const bool focusIn = focusWatch_ != nullptr && focusWatch_->TakeFocusIn();
  // Focus counts as back when the grid has it now and either a focus-in came since the last report
  // or the grid was unfocused then.
  const bool focusBack = now.focused && (focusIn || !shown_.focused);
  shown_ = std::move(now);
  reported_ = true;
  // The current cell is announced after a reset, a move of the current cell, or a return of focus.
  if (!sameTable || moved || focusBack) {
    SendAboutCurrent(shown_);
  }
}

QAccessibleInterface* GridFactory(const QString& className, QObject* object) {
  // The grid's exact class name is compared, and only a real TDBGrid object gets the table
  // interface.
  if (className == QLatin1String(TDBGrid::staticMetaObject.className())) {
    if (auto* grid = qobject_cast<TDBGrid*>(object)) {
      return new TGridAccessible(grid);
    }
  }
  return nullptr;
}

}  // namespace

void InstallGridAccessible() {
  static std::once_flag once;
  // call_once installs the factory at most once, however many grids call this.
  std::call_once(once, [] { QAccessible::installFactory(GridFactory); });
}

void ReportGridToAccessibility(TDBGrid& grid) {
  // Nothing is captured while no assistive client is active.
  if (!QAccessible::isActive()) {
    return;
  }
  // The cast leaves other interfaces alone, such as one made while the factory was not installed.
  if (auto* table = dynamic_cast<TGridAccessible*>(QAccessible::queryAccessibleInterface(&grid))) {
    try {
      table->Report();
    } catch (...) {
      // Reporting must not end a paint; the next one reports again.
    }
  }
}

}  // namespace controls
