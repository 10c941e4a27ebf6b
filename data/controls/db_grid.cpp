#include "data/controls/db_grid.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/controls/cell_editor.h"
#include "data/controls/grid_data_link.h"
#include "data/core/data_source.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

TDBGrid::TDBGrid(QWidget* parent)
    : QAbstractScrollArea(parent), link_(std::make_unique<TGridDataLink>(this)), options_(StartupGridOptions()) {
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
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TDBGrid::VerticalAction);
  connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, &TDBGrid::VerticalReleased);
  // The wheel over the vertical bar moves records as over the rows, never the thumb alone.
  verticalScrollBar()->installEventFilter(this);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TDBGrid::SetLeftColumn);
  editor_ = new TCellEditor(this);
  autoScroll_.setInterval(60);
  connect(&autoScroll_, &QTimer::timeout, this, &TDBGrid::AutoScrollTick);
  UpdateLayout();
}

TDBGrid::~TDBGrid() {
  // Detach before the widgets go: the link's notifications reach this grid. The editor goes
  // while the grid is whole, since its focus events call back into the grid.
  link_.reset();
  delete editor_;
  editor_ = nullptr;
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
  if (!CanShowEditor()) {
    CloseEditor();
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

bool TDBGrid::EditorChanged() const { return editor_->Changed(); }

bool TDBGrid::HasFocusWithin() const { return hasFocus() || editor_->hasFocus(); }

// ---- Data-link reactions ----

void TDBGrid::LinkActiveChanged() {
  drag_ = TDrag::None;
  autoScroll_.stop();
  editor_->SetChanged(false);
  CloseEditor();
  editorField_ = nullptr;
  selected_ = 0;
  leftColumn_ = 0;
  columns_.clear();
  if (DataSet() != nullptr) {
    RebuildColumns();
  }
  UpdateLayout();
}

void TDBGrid::LinkDataSetChanged() {
  if (DataSet() == nullptr) {
    return;
  }
  // Another record under the editor closes it (unless it always shows); its text reloads.
  if (CurrentRow() != editorRow_) {
    CloseEditorUnlessAlwaysShown();
  }
  ReloadEditor();
  UpdateScrollBars();
  viewport()->update();
}

void TDBGrid::LinkDataSetScrolled(int distance) {
  if (DataSet() == nullptr) {
    return;
  }
  if (distance != 0) {
    CloseEditorUnlessAlwaysShown();
    ReloadEditor();
  }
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
  UpdateLayout();
  ReloadEditor();
}

void TDBGrid::LinkRecordChanged(core::TField* field) {
  viewport()->update();
  if (field == nullptr || field == editorField_) {
    ReloadEditor();
  }
}

void TDBGrid::LinkEditingChanged() {
  // Leaving edit state ends whatever the editor still holds: a post has collected it, a cancel
  // or delete drops it. Cleared here too, since a failed broadcast may keep the grid from
  // hearing the data set change that would reload it.
  if (!link_->Editing()) {
    editor_->SetChanged(false);
  }
  UpdateScrollBars();
  viewport()->update();
}

void TDBGrid::LinkUpdateData() { WriteEditorText(); }

void TDBGrid::LinkFocusControl(core::TField* field) {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (columns_[c].field == field) {
      selected_ = c;
      ScrollToColumn(c);
      setFocus(Qt::OtherFocusReason);
      OpenEditor(TEditorCaret::SelectAll);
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
  geometry_.Update(options_, fontMetrics(), columns_, leftColumn_, viewport()->size());
  leftColumn_ = std::min(geometry_.LeftColumn(), geometry_.MaxLeftColumn());
  geometry_.Update(options_, fontMetrics(), columns_, leftColumn_, viewport()->size());
  const int rows = geometry_.VisibleRows();
  if (link_->BufferCount() != rows) {
    link_->SetBufferCount(rows);
  }
  UpdateScrollBars();
  PlaceEditor();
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
  UpdateLayout();
}

void TDBGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    if (DataSet() != nullptr) {
      RebuildColumns();
    }
    UpdateLayout();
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
  FocusLeft(event->reason());
}

// ---- The cell editor ----

bool TDBGrid::CanShowEditor() const {
  return options_.testFlag(TGridOption::dgEditing) && !options_.testFlag(TGridOption::dgRowSelect) &&
         DataSet() != nullptr && ColumnCount() > 0;
}

void TDBGrid::OpenEditor(TEditorCaret caret) {
  if (!CanShowEditor()) {
    return;
  }
  editorOpen_ = true;
  editorField_ = nullptr;  // so that the reload below takes the current cell
  ReloadEditor();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
  if (caret == TEditorCaret::SelectAll) {
    editor_->selectAll();
  } else {
    editor_->deselect();
    editor_->end(false);
  }
  viewport()->update();
}

void TDBGrid::CloseEditor() {
  if (!editorOpen_) {
    return;
  }
  editorOpen_ = false;
  // Give the focus back first: hiding the focused editor would pass it to the next widget.
  if (editor_->hasFocus()) {
    setFocus(Qt::OtherFocusReason);
  }
  editor_->hide();
  viewport()->update();
}

void TDBGrid::CloseEditorUnlessAlwaysShown() {
  if (!options_.testFlag(TGridOption::dgAlwaysShowEditor)) {
    CloseEditor();
  }
}

void TDBGrid::PlaceEditor() {
  if (!editorOpen_) {
    return;
  }
  QRect rect = geometry_.CellRect(CurrentRow(), selected_);
  if (rect.isEmpty()) {
    // Scrolled out of sight sideways: moved away rather than hidden, so it keeps the focus.
    rect = QRect(-10000, -10000, 10, 10);
  }
  editor_->setGeometry(rect);
}

void TDBGrid::ReloadEditor() {
  if (!editorOpen_) {
    editor_->SetChanged(false);
    return;
  }
  core::TField* field = SelectedField();
  const bool otherCell = field != editorField_ || CurrentRow() != editorRow_;
  editorField_ = field;
  editorRow_ = CurrentRow();
  if (field == nullptr) {
    CloseEditor();
    return;
  }
  editor_->Configure(*field);
  editor_->Load(EditorTextOf(*field));
  if (otherCell) {
    editor_->selectAll();
  }
  PlaceEditor();
}

void TDBGrid::WriteEditorText() {
  if (!editor_->Changed() || editorField_ == nullptr || DataSet() == nullptr) {
    return;
  }
  core::TField* field = editorField_;
  const std::string text = editor_->text().toStdString();
  if (!link_->Editing() && !link_->Edit()) {
    editor_->SetChanged(false);
    return;
  }
  field->SetEditText(text);
  editor_->SetChanged(false);
}

bool TDBGrid::BeginEditorChange(const QString& typed) {
  core::TField* field = editorField_;
  if (DataSet() == nullptr || field == nullptr || !field->CanModify() || IsBlobLike(field->DataType())) {
    return false;
  }
  for (char32_t ch : typed.toUcs4()) {
    if (!field->IsValidChar(ch)) {
      QApplication::beep();
      return false;
    }
  }
  // Edit re-reads the record and reloads the editor's text before the change applies.
  if (!link_->Editing() && !link_->Edit()) {
    return false;
  }
  return true;
}

void TDBGrid::EditorTextEdited() {
  if (link_->Editing()) {
    editor_->SetChanged(true);
  } else if (editorField_ != nullptr) {
    editor_->Load(EditorTextOf(*editorField_));
  }
}

bool TDBGrid::InsertedUntouched() const {
  core::TDataSet* ds = DataSet();
  return ds != nullptr && ds->State() == core::TDataSetState::dsInsert && !ds->Modified() && !editor_->Changed();
}

void TDBGrid::FocusLeft(Qt::FocusReason reason) {
  // Another window activating (an application, a dialog, a message box) or a popup opening is
  // not leaving the grid; only a move to another widget of the same window is.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
    return;
  }
  QWidget* next = QApplication::focusWidget();
  if (next == nullptr || next == this || isAncestorOf(next) || next->window() != window()) {
    return;
  }
  core::TDataSet* ds = DataSet();
  if (ds != nullptr) {
    if (options_.testFlag(TGridOption::dgCancelOnExit) && InsertedUntouched()) {
      try {
        ds->Cancel();
      } catch (...) {
        CloseEditor();  // the cancel stands even when its broadcast failed
        throw;
      }
    } else {
      try {
        WriteEditorText();
      } catch (...) {
        if (editorOpen_) {
          editor_->setFocus(Qt::OtherFocusReason);
        } else {
          setFocus(Qt::OtherFocusReason);
        }
        throw;
      }
    }
  }
  CloseEditor();
}

}  // namespace controls
