#include "data/controls/cell_edit_session.h"

#include <QApplication>
#include <QRegularExpression>

#include "data/controls/cell_editor.h"
#include "data/controls/grid_columns.h"
#include "data/core/data_link.h"
#include "data/core/dataset.h"
#include "data/core/exceptions.h"
#include "data/core/field.h"

namespace controls {

TEditState NextEditState(TEditState state, TEditEvent event) {
  const bool open = state == TEditState::Open || state == TEditState::OpenChanged;
  const bool changed = state == TEditState::OpenChanged || state == TEditState::ClosedPending;
  auto make = [](bool open, bool changed) {
    if (open) {
      return changed ? TEditState::OpenChanged : TEditState::Open;
    }
    return changed ? TEditState::ClosedPending : TEditState::Closed;
  };
  switch (event) {
    case TEditEvent::Open:
      return TEditState::Open;
    case TEditEvent::Change:
      return make(open, true);
    case TEditEvent::Close:
      return make(false, changed);
    case TEditEvent::Clean:
      return make(open, false);
  }
  return state;
}

TCellEditSession::TCellEditSession(TCellEditView& grid, core::TDataLink& link)
    : grid_(grid), link_(link), editor_(new TCellEditor(&grid.GridViewport(), *this)) {}

TCellEditSession::~TCellEditSession() { delete editor_; }

core::TDataSet* TCellEditSession::DataSet() const { return link_.Active() ? link_.DataSet() : nullptr; }

void TCellEditSession::Repaint() { grid_.GridViewport().update(); }

bool TCellEditSession::CanOpen() const {
  const TGridOptions options = grid_.GridOptions();
  return options.testFlag(TGridOption::dgEditing) && !options.testFlag(TGridOption::dgRowSelect) &&
         DataSet() != nullptr && grid_.CurrentCell().field != nullptr;
}

void TCellEditSession::Open(TEditorCaret caret) {
  if (!CanOpen()) {
    return;
  }
  Apply(TEditEvent::Open);
  field_ = nullptr;  // so that the reload below takes the current cell
  // Focused before its text loads: a screen reader hears the editor take the focus, then its
  // text; text events first would make it follow the caret there silently.
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
  Reload();
  if (!IsOpen()) {
    return;
  }
  if (caret == TEditorCaret::SelectAll) {
    editor_->selectAll();
  } else {
    editor_->deselect();
    editor_->end(false);
  }
  Repaint();
}

void TCellEditSession::OpenAt(QPoint viewportPos) {
  Open(TEditorCaret::SelectAll);
  if (IsOpen()) {
    editor_->setCursorPosition(editor_->cursorPositionAt(editor_->mapFrom(&grid_.GridViewport(), viewportPos)));
  }
}

void TCellEditSession::Close() {
  if (!IsOpen()) {
    return;
  }
  Apply(TEditEvent::Close);
  toldField_ = nullptr;
  // Give the focus back first: hiding the focused editor would pass it to the next widget.
  if (editor_->hasFocus()) {
    grid_.GridWidget().setFocus(Qt::OtherFocusReason);
  }
  editor_->hide();
  Repaint();
}

void TCellEditSession::CloseUnlessAlwaysShown() {
  if (!grid_.GridOptions().testFlag(TGridOption::dgAlwaysShowEditor)) {
    Close();
  }
}

void TCellEditSession::Reopen() {
  grid_.GridWidget().setFocus(Qt::OtherFocusReason);
  editor_->hide();
  editor_->show();
  editor_->setFocus(Qt::OtherFocusReason);
}

void TCellEditSession::CaretToEnd() {
  editor_->deselect();
  editor_->end(false);
}

void TCellEditSession::Place() {
  if (!IsOpen()) {
    return;
  }
  QRect rect = grid_.CurrentCell().rect;
  if (rect.isEmpty()) {
    // Scrolled out of sight sideways: moved away rather than hidden, so it keeps the focus.
    rect = QRect(-10000, -10000, 10, 10);
  }
  editor_->setGeometry(rect);
}

void TCellEditSession::Reload() {
  if (!IsOpen()) {
    Apply(TEditEvent::Clean);
    return;
  }
  const TEditCell cell = grid_.CurrentCell();
  core::TField* field = cell.field;
  const int row = cell.row;
  const bool otherCell = field != field_ || row != row_;
  field_ = field;
  row_ = row;
  if (field == nullptr) {
    Close();
    return;
  }
  editor_->Configure(*field);
  editor_->Load(EditorTextOf(*field));
  Apply(TEditEvent::Clean);
  if (otherCell) {
    editor_->selectAll();
  }
  Place();
}

void TCellEditSession::Write() {
  if (!Changed() || field_ == nullptr || DataSet() == nullptr) {
    return;
  }
  core::TField* field = field_;
  const std::string text = editor_->text().toStdString();
  if (!link_.Editing() && !link_.Edit()) {
    Apply(TEditEvent::Clean);
    return;
  }
  field->SetEditText(text);
  Apply(TEditEvent::Clean);
}

void TCellEditSession::DropChange() { Apply(TEditEvent::Clean); }

void TCellEditSession::Reset() {
  Apply(TEditEvent::Clean);
  Close();
  field_ = nullptr;
}

bool TCellEditSession::BeginChange(const QString& typed) {
  core::TField* field = field_;
  if (DataSet() == nullptr || field == nullptr || !field->CanModify() || core::IsBlobKind(field->DataType())) {
    return false;
  }
  // A value the one-line editor cannot hold whole: binary data is never changed through it; a
  // text with a line break is refused once, then edited from the text before the break.
  if (const std::string why = core::WhyNotEditableAsText(field->Format(), field->Value()); !why.empty()) {
    if (!HoldsLineBreak(field->Value())) {
      throw core::EDatabaseError("The value of field '" + field->DisplayLabel() + "' " + why +
                                 ", so it cannot be edited in the grid; it is kept as stored.");
    }
    if (toldField_ != field || toldRow_ != row_) {
      toldField_ = field;
      toldRow_ = row_;
      editor_->Load(EditorTextOf(*field));
      CaretToEnd();
      throw core::EDatabaseError("The value of field '" + field->DisplayLabel() + "' " + why +
                                 ": the grid edits the text before it, and an edited text replaces the whole "
                                 "value. Esc keeps the value as stored.");
    }
  }
  for (char32_t ch : typed.toUcs4()) {
    if (!field->IsValidChar(ch)) {
      QApplication::beep();
      return false;
    }
  }
  // Edit re-reads the record and reloads the editor's text before the change applies.
  return link_.Editing() || link_.Edit();
}

void TCellEditSession::Changing() { Apply(TEditEvent::Change); }

void TCellEditSession::TextEdited() {
  if (link_.Editing()) {
    Apply(TEditEvent::Change);
  } else if (field_ != nullptr) {
    editor_->Load(EditorTextOf(*field_));
    Apply(TEditEvent::Clean);
  }
}

bool TCellEditSession::InsertedUntouched() const {
  core::TDataSet* ds = DataSet();
  return ds != nullptr && ds->State() == core::TDataSetState::dsInsert && !ds->Modified() && !Changed();
}

void TCellEditSession::FocusLeft(Qt::FocusReason reason) {
  // Another window activating (an application, a dialog, a message box) or a popup opening is
  // not leaving the grid; only a move to another widget of the same window is.
  if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
    return;
  }
  QWidget* next = QApplication::focusWidget();
  const QWidget& grid = grid_.GridWidget();
  if (next == nullptr || next == &grid || grid.isAncestorOf(next) || next->window() != grid.window()) {
    return;
  }
  core::TDataSet* ds = DataSet();
  if (ds != nullptr) {
    if (grid_.GridOptions().testFlag(TGridOption::dgCancelOnExit) && InsertedUntouched()) {
      try {
        ds->Cancel();
      } catch (...) {
        Close();  // the cancel stands even when its broadcast failed
        throw;
      }
    } else {
      try {
        Write();
      } catch (...) {
        if (IsOpen()) {
          editor_->setFocus(Qt::OtherFocusReason);
        } else {
          grid_.GridWidget().setFocus(Qt::OtherFocusReason);
        }
        throw;
      }
    }
  }
  Close();
}

void TCellEditSession::Paste(const QString& text) {
  const core::TField* field = grid_.CurrentCell().field;
  if (field == nullptr || !field->CanModify() || core::IsBlobKind(field->DataType())) {
    return;
  }
  // A line break ends the text: the cell holds one line.
  const QString line = text.left(text.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
  if (line.isEmpty()) {
    return;
  }
  QString accepted;
  for (char32_t ch : line.toUcs4()) {
    if (field->IsValidChar(ch)) {
      accepted.append(QString::fromUcs4(&ch, 1));
    }
  }
  if (accepted.isEmpty()) {
    QApplication::beep();
    return;
  }
  if (!IsOpen()) {
    Open(TEditorCaret::SelectAll);
  }
  if (!IsOpen() || !BeginChange(accepted)) {
    return;
  }
  editor_->insert(accepted);  // over the selection, cut to the field's size
  Changing();
}

void TCellEditSession::TypeKey(QKeyEvent* event) {
  // Typing into a closed cell opens the editor with the text selected, so the key replaces it.
  if (!IsOpen()) {
    Open(TEditorCaret::SelectAll);
  }
  if (IsOpen()) {
    editor_->TakeKey(event);
  }
}

void TCellEditSession::TypeInputMethod(QInputMethodEvent* event) {
  if (!IsOpen()) {
    Open(TEditorCaret::SelectAll);
  }
  if (IsOpen()) {
    editor_->TakeInputMethod(event);
  }
}

}  // namespace controls
