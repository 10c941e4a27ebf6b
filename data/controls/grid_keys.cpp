// The grid's keys, and those of the cell editor that act on the grid.
#include <QKeyEvent>

#include "data/controls/cell_editor.h"
#include "data/controls/confirm_dialog.h"
#include "data/controls/db_grid.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

namespace {

constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool MovesBy(core::TDataSet* ds, int distance) {
  if (distance == 0) {
    return false;
  }
  ds->MoveBy(distance);
  return true;
}

}  // namespace

void TDBGrid::keyPressEvent(QKeyEvent* event) { HandleKey(event); }

void TDBGrid::HandleKey(QKeyEvent* event) {
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    event->ignore();
    return;
  }
  event->accept();
  const Qt::KeyboardModifiers mods = event->modifiers() & kModifierMask;
  if (mods & Qt::ControlModifier) {
    HandleControlKey(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      PriorRow();
      break;
    case Qt::Key_Down:
      NextRow();
      break;
    case Qt::Key_PageUp:
      ds->MoveBy(-VisibleRowCount());
      break;
    case Qt::Key_PageDown:
      ds->MoveBy(VisibleRowCount());
      break;
    case Qt::Key_Left:
      MoveToColumn(selected_ - 1);
      break;
    case Qt::Key_Right:
      MoveToColumn(selected_ + 1);
      break;
    case Qt::Key_Home:
      if (ColumnCount() == 1) {
        ds->First();
      } else {
        MoveToColumn(0);
      }
      break;
    case Qt::Key_End:
      if (ColumnCount() == 1) {
        ds->Last();
      } else {
        MoveToColumn(ColumnCount() - 1);
      }
      break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!(mods & Qt::AltModifier)) {
        TabMove(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
      }
      break;
    case Qt::Key_Insert:
      if (mods == Qt::NoModifier && ds->CanModify() && options_.testFlag(TGridOption::dgEditing)) {
        ds->Insert();
        CloseEditorUnlessAlwaysShown();  // the new record takes the current row
      }
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EnterKey();
      break;
    case Qt::Key_Escape:
      EscapeKey();
      break;
    case Qt::Key_F2:
      F2Key();
      break;
    case Qt::Key_Delete:
      break;  // in a closed cell, nothing
    default:
      TypeIntoCell(event);
      break;
  }
}

void TDBGrid::HandleControlKey(QKeyEvent* event) {
  core::TDataSet* ds = DataSet();
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      MovesBy(ds, -CurrentRow());
      break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      MovesBy(ds, std::max(0, ds->RecordsHeld() - 1) - CurrentRow());
      break;
    case Qt::Key_Left:
      MoveToColumn(0);
      break;
    case Qt::Key_Right:
      MoveToColumn(ColumnCount() - 1);
      break;
    case Qt::Key_Home:
      ds->First();
      break;
    case Qt::Key_End:
      ds->Last();
      break;
    case Qt::Key_Delete:
      DeleteRecordKey();
      break;
    default:
      break;  // Ctrl+Tab among them: nothing
  }
}

void TDBGrid::NextRow() {
  core::TDataSet* ds = DataSet();
  if (InsertedUntouched()) {
    if (ds->Eof()) {
      return;
    }
    ds->Cancel();
  } else {
    ds->MoveBy(1);
  }
  if (ds->Eof() && ds->CanModify() && options_.testFlag(TGridOption::dgEditing)) {
    ds->Append();
    CloseEditorUnlessAlwaysShown();  // the new record may take the row the editor was on
  }
}

void TDBGrid::PriorRow() {
  core::TDataSet* ds = DataSet();
  if (InsertedUntouched() && ds->Eof()) {
    ds->Cancel();
  } else {
    ds->MoveBy(-1);
  }
}

void TDBGrid::TabMove(bool forward) {
  const int count = ColumnCount();
  auto isStop = [this](int column) {
    const core::TField* field = columns_[column].field;
    return !field->ReadOnly() && !field->Calculated();
  };
  bool anyStop = false;
  for (int c = 0; c < count; ++c) {
    anyStop = anyStop || isStop(c);
  }
  if (!anyStop) {
    return;
  }
  const int original = selected_;
  int column = selected_;
  for (;;) {
    column += forward ? 1 : -1;
    if (column >= count) {
      NextRow();
      column = 0;
    } else if (column < 0) {
      PriorRow();
      column = count - 1;
    }
    if (column == original) {
      return;
    }
    if (isStop(column)) {
      MoveToColumn(column);
      return;
    }
  }
}

void TDBGrid::MoveToColumn(int column) {
  if (column < 0 || column >= ColumnCount() || column == selected_) {
    return;
  }
  WriteEditorText();
  CloseEditorUnlessAlwaysShown();
  selected_ = column;
  ScrollToColumn(column);
  ReloadEditor();
  viewport()->update();
}

void TDBGrid::EnterKey() {
  if (!editorOpen_) {
    OpenEditor(TEditorCaret::SelectAll);
    return;
  }
  if (options_.testFlag(TGridOption::dgAlwaysShowEditor)) {
    // Closed and opened again without writing: the typed text stays pending.
    setFocus(Qt::OtherFocusReason);
    editor_->hide();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    return;
  }
  WriteEditorText();
  CloseEditor();
}

void TDBGrid::EscapeKey() {
  if (editor_->Changed()) {
    ReloadEditor();
    editor_->SetChanged(false);
  } else {
    DataSet()->Cancel();
  }
  CloseEditorUnlessAlwaysShown();
}

void TDBGrid::F2Key() {
  if (!editorOpen_) {
    OpenEditor(TEditorCaret::AtEnd);
    return;
  }
  editor_->deselect();
  editor_->end(false);
}

void TDBGrid::DeleteRecordKey() {
  core::TDataSet* ds = DataSet();
  if (ds->RecordsHeld() == 0 || !ds->CanModify()) {
    return;
  }
  if (options_.testFlag(TGridOption::dgConfirmDelete) && !ConfirmDelete(this)) {
    return;
  }
  ds->Delete();
}

void TDBGrid::TypeIntoCell(QKeyEvent* event) {
  const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) != 0;
  const bool typing = (TypesText(*event) && !shortcut) || event->key() == Qt::Key_Backspace;
  if (!typing || !options_.testFlag(TGridOption::dgEditing)) {
    event->ignore();
    return;
  }
  // Typing into a closed cell opens the editor with the text selected, so the key replaces it.
  if (!editorOpen_) {
    OpenEditor(TEditorCaret::SelectAll);
  }
  if (editorOpen_) {
    editor_->TakeKey(event);
  }
}

void TDBGrid::inputMethodEvent(QInputMethodEvent* event) {
  if (DataSet() == nullptr || !options_.testFlag(TGridOption::dgEditing)) {
    event->ignore();
    return;
  }
  if (!editorOpen_) {
    OpenEditor(TEditorCaret::SelectAll);
  }
  if (editorOpen_) {
    editor_->TakeInputMethod(event);
  }
}

}  // namespace controls
