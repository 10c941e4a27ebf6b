#include "data/controls/db_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/controls/cell_editor.h"
#include "data/controls/error_reporter.h"
#include "data/controls/grid_accessible.h"
#include "data/controls/grid_data_link.h"
#include "data/controls/grid_painter.h"
#include "data/core/data_source.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent),
      link_(std::make_unique<TGridDataLink>(this)),
      options_(StartupGridOptions()),
      drag_([this] { Guarded([this] { AutoScrollTick(); }); }) {
  InstallGridAccessible();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setMouseTracking(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setContextMenuPolicy(Qt::NoContextMenu);
  }
  // The thumb of the vertical bar moves nothing until it is released.
  verticalScrollBar()->setTracking(false);
  // Every call from Qt (event handlers, these slots, the drag's timer, queued calls) catches its
  // errors and reports them (error_reporter.h): none unwinds through Qt's frames.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { Guarded([&] { VerticalAction(action); }); });
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { Guarded([this] { VerticalReleased(); }); });
  // The wheel over the vertical bar moves records as over the rows, never the thumb alone.
  verticalScrollBar()->installEventFilter(this);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int column) { Guarded([&] { SetLeftColumn(column); }); });
  session_ = std::make_unique<TCellEditSession>(static_cast<TCellEditView&>(*this), *link_);
  Editor()->SetGridKeys([this](QKeyEvent* event) { HandleKey(event); });
  Editor()->SetTabKeys(options_.testFlag(TGridOption::dgTabs) ? TTabKeys::MoveCells : TTabKeys::MoveFocus);
  UpdateLayout();
}

TDBGrid::~TDBGrid() {
  // Detach before the widgets go: the link's notifications reach this grid. The editor goes
  // while the grid is whole, since its focus events call back into the grid.
  link_.reset();
  session_.reset();
}

void TDBGrid::SetDataSource(core::TDataSource* source) {
  link_->SetDataSource(source);
  LinkActiveChanged();
}

core::TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

core::TDataSet* TDBGrid::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

void TDBGrid::SetOptions(TGridOptions options) {
  if (options == options_) {
    return;
  }
  options_ = options;
  Editor()->SetTabKeys(options_.testFlag(TGridOption::dgTabs) ? TTabKeys::MoveCells : TTabKeys::MoveFocus);
  if (!session_->CanOpen()) {
    session_->Close();
  }
  UpdateLayout();
}

void TDBGrid::SetSelectedIndex(int column) { MoveToColumn(column); }

core::TField* TDBGrid::SelectedField() const {
  return selected_ >= 0 && selected_ < ColumnCount() ? columns_[selected_].field : nullptr;
}

int TDBGrid::CurrentRow() const {
  core::TDataSet* ds = DataSet();
  return ds != nullptr && ds->RecordsHeld() > 0 ? ds->ActiveRecord() : 0;
}

int TDBGrid::RowsShown() const {
  core::TDataSet* ds = DataSet();
  return ds == nullptr ? 0 : std::max(1, ds->RecordsHeld());
}

TEditCell TDBGrid::CurrentCell() const {
  const int row = CurrentRow();
  return {SelectedField(), row, CellRect(row, selected_)};
}

bool TDBGrid::HasFocusWithin() const { return hasFocus() || Editor()->hasFocus(); }

void TDBGrid::TakeRows() {
  heardRows_.clear();
  heardCurrentRow_ = CurrentRow();
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return;
  }
  for (int r = 0; r < ds->RecordsHeld(); ++r) {
    std::vector<QString> texts;
    texts.reserve(columns_.size());
    for (const TGridColumn& column : columns_) {
      texts.push_back(CellText(*ds, r, *column.field));
    }
    heardRows_.push_back(std::move(texts));
  }
}

// ---- Data-link reactions ----

void TDBGrid::LinkActiveChanged() {
  drag_.Cancel();
  session_->Reset();
  selected_ = 0;
  leftColumn_ = 0;
  columns_.clear();
  if (DataSet() != nullptr) {
    RebuildColumns();
  }
  TakeRows();
  UpdateLayout();
}

void TDBGrid::LinkDataSetChanged() {
  if (DataSet() == nullptr) {
    return;
  }
  // Another record under the editor closes it (unless it always shows); its text reloads.
  if (CurrentRow() != session_->Row()) {
    session_->CloseUnlessAlwaysShown();
  }
  session_->Reload();
  TakeRows();
  UpdateScrollBars();
  viewport()->update();
}

void TDBGrid::LinkDataSetScrolled(int distance) {
  if (DataSet() == nullptr) {
    return;
  }
  if (distance != 0) {
    session_->CloseUnlessAlwaysShown();
    session_->Reload();
  }
  TakeRows();
  UpdateScrollBars();
  viewport()->update();
}

void TDBGrid::LinkLayoutChanged() {
  if (DataSet() == nullptr) {
    return;
  }
  core::TField* current = SelectedField();
  RebuildColumns();
  for (int c = 0; c < ColumnCount(); ++c) {
    if (columns_[c].field == current) {
      selected_ = c;
    }
  }
  TakeRows();
  UpdateLayout();
  session_->Reload();
}

void TDBGrid::LinkRecordChanged(core::TField* field) {
  TakeRows();
  viewport()->update();
  if (field == nullptr || field == session_->Field()) {
    session_->Reload();
  }
}

void TDBGrid::LinkEditingChanged() {
  // Leaving edit state ends whatever the editor still holds: a post has collected it, a cancel
  // or delete drops it. Cleared here too, since a failed broadcast may keep the grid from
  // hearing the data set change that would reload it.
  if (!link_->Editing()) {
    session_->DropChange();
  }
  UpdateScrollBars();
  viewport()->update();
}

void TDBGrid::LinkUpdateData() { session_->Write(); }

void TDBGrid::LinkFocusControl(core::TField* field) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (columns_[c].field == field) {
      selected_ = c;
      ScrollToColumn(c);
      setFocus(Qt::OtherFocusReason);
      session_->Open(TEditorCaret::SelectAll);
      viewport()->update();
      return;
    }
  }
}

// ---- Layout ----

void TDBGrid::RebuildColumns() {
  columns_ = BuildColumns(*DataSet(), fontMetrics());
  selected_ = std::clamp(selected_, 0, std::max(0, ColumnCount() - 1));
}

void TDBGrid::UpdateLayout() {
  geometry_.Update(options_, fontMetrics(), columns_, leftColumn_, viewport()->size(), logicalDpiY());
  leftColumn_ = std::min(geometry_.LeftColumn(), geometry_.MaxLeftColumn());
  geometry_.Update(options_, fontMetrics(), columns_, leftColumn_, viewport()->size(), logicalDpiY());
  const int rows = geometry_.VisibleRows();
  if (link_->BufferCount() != rows) {
    // The dataset holds more or fewer records at once, and broadcasts nothing of it: the rows
    // painted are taken again here, or the rows that now fit would stay blank.
    const int currentRow = CurrentRow();
    link_->SetBufferCount(rows);
    session_->RowShifted(CurrentRow() - currentRow);  // records held before it, when it grew upwards
    TakeRows();
  }
  UpdateScrollBars();
  session_->Place();
  viewport()->update();
}

void TDBGrid::SetLeftColumn(int column) {
  column = std::clamp(column, 0, geometry_.MaxLeftColumn());
  if (column == leftColumn_) {
    return;
  }
  leftColumn_ = column;
  UpdateLayout();
}

void TDBGrid::ScrollToColumn(int column) { SetLeftColumn(geometry_.LeftColumnShowing(column)); }

void TDBGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Guarded([this] { UpdateLayout(); });
}

void TDBGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    Guarded([this] {
      if (DataSet() != nullptr) {
        RebuildColumns();
      }
      UpdateLayout();
    });
  }
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

bool TDBGrid::event(QEvent* event) {
  // With dgTabs, Tab and Shift+Tab move between cells instead of the focus.
  if (event->type() == QEvent::KeyPress && options_.testFlag(TGridOption::dgTabs) && DataSet() != nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TDBGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
  Guarded([&] { session_->FocusLeft(event->reason()); });
}

void TDBGrid::paintEvent(QPaintEvent*) {
  Guarded([this] { Paint(); });
}

// The grid's state as painted: closed, or the dataset's state for the indicator's mark.
TGridState TDBGrid::PaintedState() const {
  const core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return TGridState::Closed;
  }
  switch (ds->State()) {
    case core::TDataSetState::dsEdit:
      return TGridState::Editing;
    case core::TDataSetState::dsInsert:
      return TGridState::Inserting;
    default:
      return TGridState::Browsing;
  }
}

void TDBGrid::Paint() {
  TGridView view;
  view.state = PaintedState();
  view.options = options_;
  view.leftColumn = leftColumn_;
  view.selected = selected_;
  view.currentRow = heardCurrentRow_;
  view.rowsShown = view.state == TGridState::Closed ? 0 : std::max<int>(1, static_cast<int>(heardRows_.size()));
  view.rows = &heardRows_;
  view.focus = HasFocusWithin()                                          ? TCellFocus::Focused
               : options_.testFlag(TGridOption::dgAlwaysShowSelection) ? TCellFocus::Highlighted
                                                                       : TCellFocus::None;
  view.moveColumn = drag_.Column();
  view.moveTarget = drag_.MarkerTarget();
  if (session_->State() == TEditState::ClosedPending) {
    view.pendingField = session_->Field();
    view.pendingRow = session_->Row();
    view.pendingText = session_->Editor()->text();
  }
  QPainter painter(viewport());
  TGridPainter(geometry_, columns_, palette(), view).Paint(painter, viewport()->rect());
  ReportGridToAccessibility(*this);
}

}  // namespace controls
