// The grid's keys, and those of the cell editor that act on the grid: each key is mapped to a
// TGridAction (grid_actions.h), then acted on here.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include "data/controls/cell_editor.h"
#include "data/controls/confirm_dialog.h"
#include "data/controls/db_grid.h"
#include "data/controls/error_reporter.h"
#include "data/controls/grid_export.h"
#include "data/controls/grid_find.h"
#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

namespace {

// Skips a zero move, so TopRow or BottomRow pressed while already on that row make no dataset
// call.
void MoveBy(core::TDataSet* ds, int distance) {
  if (distance != 0) {
    ds->MoveBy(distance);
  }
}

}  // namespace

void TDBGrid::keyPressEvent(QKeyEvent* event) {
  Guarded([&] { HandleKey(event); });
}

void TDBGrid::HandleKey(QKeyEvent* event) {
  if (DataSet() == nullptr) {
    event->ignore();
    return;
  }
  // Accepted keys stop here; TypeIntoCell may ignore one again so it passes to the parent.
  event->accept();
  const TGridAction action = GridActionFor(event->key(), event->modifiers());
  if (action == TGridAction::Type) {
    TypeIntoCell(event);
  } else {
    Act(action);
  }
}

void TDBGrid::Act(TGridAction action) {
  core::TDataSet* ds = DataSet();
  switch (action) {
    case TGridAction::None:
    case TGridAction::Type:
      break;
    case TGridAction::PriorRow:
      PriorRow();
      break;
    case TGridAction::NextRow:
      NextRow();
      break;
    case TGridAction::PageUp:
      // Pages by the number of rows that fit in the viewport.
      ds->MoveBy(-VisibleRowCount());
      break;
    case TGridAction::PageDown:
      ds->MoveBy(VisibleRowCount());
      break;
    case TGridAction::PriorColumn:
      MoveToColumn(selected_ - 1);
      break;
    case TGridAction::NextColumn:
      MoveToColumn(selected_ + 1);
      break;
    case TGridAction::Home:
      // With a single column there is no column to move to, so Home and End go to the first and
      // last record.
      if (ColumnCount() == 1) {
        ds->First();
      } else {
        MoveToColumn(0);
      }
      break;
    case TGridAction::End:
      if (ColumnCount() == 1) {
        ds->Last();
      } else {
        MoveToColumn(ColumnCount() - 1);
      }
      break;
    case TGridAction::TopRow:
      // CurrentRow is the current record's row on screen, so moving back by it reaches the top
      // row.
      MoveBy(ds, -CurrentRow());
      break;
    case TGridAction::BottomRow:
      // Moves to the last row held. For example, with 20 records held and the current record on
      // row 5, it moves by 14; with none held, the target is row 0.
      MoveBy(ds, std::max(0, ds->RecordsHeld() - 1) - CurrentRow());
      break;
    case TGridAction::FirstColumn:
      MoveToColumn(0);
      break;
    case TGridAction::LastColumn:
      MoveToColumn(ColumnCount() - 1);
      break;
    case TGridAction::FirstRecord:
      ds->First();
      break;
    case TGridAction::LastRecord:
      ds->Last();
      break;
    case TGridAction::NextCell:
    case TGridAction::PriorCell:
      MoveToCell(action);
      break;
    case TGridAction::InsertRecord:
      InsertRecord();
      break;
    case TGridAction::DeleteRecord:
      DeleteRecord();
      break;
    case TGridAction::Enter:
      Enter();
      break;
    case TGridAction::Escape:
      Escape();
      break;
    case TGridAction::EditCell:
      EditCell();
      break;
    case TGridAction::Copy:
      Copy();
      break;
    case TGridAction::Paste:
      // Paste acts only when the grid allows editing.
      if (options_.testFlag(TGridOption::dgEditing)) {
        session_->Paste(QApplication::clipboard()->text());
      }
      break;
    case TGridAction::Find:
      Finder().ShowDialog();
      break;
    case TGridAction::FindNext:
    case TGridAction::FindPrevious:
      Finder().Repeat(action == TGridAction::FindNext ? core::TFindDirection::fdForward
                                                      : core::TFindDirection::fdBackward);
      break;
    case TGridAction::ExportCsv:
      Exporter().Run();
      break;
  }
}

void TDBGrid::NextRow() {
  core::TDataSet* ds = DataSet();
  // Going down from an inserted record nothing was typed into cancels it instead of moving past
  // it.
  if (session_->InsertedUntouched()) {
    // At the end, the untouched record stays where it is, so Down neither cancels it nor appends
    // another.
    if (ds->Eof()) {
      return;
    }
    ds->Cancel();
  } else {
    ds->MoveBy(1);
  }
  // Moving past the last record appends a new one when both the dataset and the grid allow
  // editing.
  if (ds->Eof() && ds->CanModify() && options_.testFlag(TGridOption::dgEditing)) {
    ds->Append();
    session_->CloseUnlessAlwaysShown();  // the new record may take the row the editor was on
  }
}

void TDBGrid::PriorRow() {
  core::TDataSet* ds = DataSet();
  // Going up from an untouched record at the end cancels it rather than leaving it behind.
  if (session_->InsertedUntouched() && ds->Eof()) {
    ds->Cancel();
  } else {
    ds->MoveBy(-1);
  }
}

void TDBGrid::MoveToCell(TGridAction tab) {
  std::vector<bool> stops;
  for (const TGridColumn& column : columns_) {
    // Tab stops only at columns whose field can be typed into: not read-only and not calculated.
    stops.push_back(!column.field->ReadOnly() && !column.field->Calculated());
  }
  const TTabMove move = TabMoveFrom(stops, selected_, tab);
  // A negative column means there is nowhere to tab to.
  if (move.column < 0) {
    return;
  }
  // A nonzero row first moves the record down or up, following NextRow's and PriorRow's append and
  // cancel rules.
  if (move.row > 0) {
    NextRow();
  } else if (move.row < 0) {
    PriorRow();
  }
  MoveToColumn(move.column);
}

void TDBGrid::MoveToColumn(int column) {
  if (column < 0 || column >= ColumnCount() || column == selected_) {
    return;
  }
  // The pending text is written to its own field before the column changes; Reload then loads the
  // new column's text.
  session_->Write();
  session_->CloseUnlessAlwaysShown();
  selected_ = column;
  ScrollToColumn(column);
  session_->Reload();
  viewport()->update();
}

void TDBGrid::InsertRecord() {
  core::TDataSet* ds = DataSet();
  if (ds->CanModify() && options_.testFlag(TGridOption::dgEditing)) {
    ds->Insert();
    session_->CloseUnlessAlwaysShown();  // the new record takes the current row
  }
}

void TDBGrid::DeleteRecord() {
  core::TDataSet* ds = DataSet();
  // Nothing to delete on an empty dataset or one that cannot be modified.
  if (ds->RecordsHeld() == 0 || !ds->CanModify()) {
    return;
  }
  if (options_.testFlag(TGridOption::dgConfirmDelete) && !ConfirmDelete(this)) {
    return;
  }
  ds->Delete();
}

void TDBGrid::Enter() {
  if (!session_->IsOpen()) {
    // The first Enter opens the editor with its text selected.
    session_->Open(TEditorCaret::SelectAll);
    return;
  }
  // With the editor always shown, Enter reopens it instead of closing it.
  if (options_.testFlag(TGridOption::dgAlwaysShowEditor)) {
    session_->Reopen();
    return;
  }
  session_->Write();
  session_->Close();
}

void TDBGrid::Escape() {
  // The first Escape drops the typed change; a second one, with nothing changed, cancels the
  // record's edit.
  if (session_->Changed()) {
    session_->Reload();
    session_->DropChange();
  } else {
    DataSet()->Cancel();
  }
  session_->CloseUnlessAlwaysShown();
}

void TDBGrid::EditCell() {
  if (!session_->IsOpen()) {
    session_->Open(TEditorCaret::AtEnd);
    return;
  }
  session_->CaretToEnd();
}

void TDBGrid::Copy() {
  // While editing, only the editor's selection is copied.
  if (session_->IsOpen()) {
    Editor()->copy();  // the editor's selection
    return;
  }
  core::TField* field = SelectedField();
  if (field == nullptr || DataSet()->RecordsHeld() == 0) {
    return;
  }
  // The edit text, as the editor would show it: full precision, not the display format.
  QApplication::clipboard()->setText(EditorTextOf(*field));
}

void TDBGrid::TypeIntoCell(QKeyEvent* event) {
  // Ctrl, Meta or Alt make a key a shortcut, never typing. Backspace counts as typing whatever the
  // modifiers.
  const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) != 0;
  const bool typing = (TypesText(*event) && !shortcut) || event->key() == Qt::Key_Backspace;
  if (!typing || !options_.testFlag(TGridOption::dgEditing)) {
    // Ignored keys go on to the parent widget.
    event->ignore();
    return;
  }
  session_->TypeKey(event);
}

void TDBGrid::inputMethodEvent(QInputMethodEvent* event) {
  // Input-method text is refused without a dataset or when editing is off.
  if (DataSet() == nullptr || !options_.testFlag(TGridOption::dgEditing)) {
    event->ignore();
    return;
  }
  Guarded([&] { session_->TypeInputMethod(event); });
}

}  // namespace controls
