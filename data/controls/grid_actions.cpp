/*
 * Turns a key press into a grid action, decides which keys the open cell editor hands back to the
 * grid, and finds where Tab lands. GridActionFor keeps only Shift, Ctrl, Alt and Meta and checks
 * the one Ctrl+Shift chord first. It then gives every other Ctrl chord to ControlActionFor and
 * maps the rest itself. EditorPassesToGrid is a separate filter used while the editor is open, and
 * TabMoveFrom walks the column stops, wrapping onto the next or prior row.
 */
#include "data/controls/grid_actions.h"

#include <algorithm>

#include "data/core/require.h"

namespace controls {

namespace {

// Keypad and any other modifier fall outside this mask, so a keypad arrow maps like the main one.
constexpr Qt::KeyboardModifiers kModifierMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Every key with Ctrl held comes here whatever Shift, Alt or Meta add, so Ctrl+Shift+Up is still
// TopRow; only Ctrl+Shift+E is taken before.
TGridAction ControlActionFor(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
      return TGridAction::TopRow;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
      return TGridAction::BottomRow;
    case Qt::Key_Left:
      return TGridAction::FirstColumn;
    case Qt::Key_Right:
      return TGridAction::LastColumn;
    case Qt::Key_Home:
      return TGridAction::FirstRecord;
    case Qt::Key_End:
      return TGridAction::LastRecord;
    case Qt::Key_Delete:
      return TGridAction::DeleteRecord;
    case Qt::Key_C:
    case Qt::Key_Insert:
      return TGridAction::Copy;
    case Qt::Key_V:
      return TGridAction::Paste;
    case Qt::Key_F:
      return TGridAction::Find;
    default:
      return TGridAction::None;  // Ctrl+Tab among them
  }
}

}  // namespace

TGridAction GridActionFor(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers mods = modifiers & kModifierMask;
  // Must come before the Ctrl branch, whose table has no E and would answer None.
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_E) {
    return TGridAction::ExportCsv;
  }
  if (mods & Qt::ControlModifier) {
    return ControlActionFor(key);
  }
  switch (key) {
    case Qt::Key_Up:
      return TGridAction::PriorRow;
    case Qt::Key_Down:
      return TGridAction::NextRow;
    case Qt::Key_PageUp:
      return TGridAction::PageUp;
    case Qt::Key_PageDown:
      return TGridAction::PageDown;
    case Qt::Key_Left:
      return TGridAction::PriorColumn;
    case Qt::Key_Right:
      return TGridAction::NextColumn;
    case Qt::Key_Home:
      return TGridAction::Home;
    case Qt::Key_End:
      return TGridAction::End;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      // Alt with Tab or Backtab is ignored; otherwise only Tab without Shift goes forward, so both
      // Backtab and Shift+Tab go back.
      if (mods & Qt::AltModifier) {
        return TGridAction::None;
      }
      return key == Qt::Key_Tab && !(mods & Qt::ShiftModifier) ? TGridAction::NextCell : TGridAction::PriorCell;
    case Qt::Key_Insert:
      // Reached only without Ctrl, so Ctrl+Insert is already Copy; Alt+Insert and Shift+Alt+Insert
      // give None.
      if (mods == Qt::NoModifier) {
        return TGridAction::InsertRecord;
      }
      return mods == Qt::ShiftModifier ? TGridAction::Paste : TGridAction::None;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return TGridAction::Enter;
    case Qt::Key_Escape:
      return TGridAction::Escape;
    case Qt::Key_F2:
      return TGridAction::EditCell;
    case Qt::Key_F3:
      return mods & Qt::ShiftModifier ? TGridAction::FindPrevious : TGridAction::FindNext;
    case Qt::Key_Delete:
      return TGridAction::None;  // in a closed cell, nothing
    // Any other key, with or without Shift, Alt or Meta, is offered to the editor as typing.
    default:
      return TGridAction::Type;
  }
}

bool EditorPassesToGrid(int key, Qt::KeyboardModifiers modifiers, TTabKeys tabs) {
  // Unlike GridActionFor only Keypad is removed, so an added Alt or Meta makes the exact matches
  // below fail.
  const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
    case Qt::Key_F3:
      return true;
    case Qt::Key_F:
      return mods == Qt::ControlModifier;
    case Qt::Key_E:
      return mods == (Qt::ControlModifier | Qt::ShiftModifier);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return tabs == TTabKeys::MoveCells;
    case Qt::Key_Insert:
      return mods == Qt::NoModifier;
    case Qt::Key_Delete:
      // Any Delete with Ctrl passes, Ctrl+Shift+Delete too, matching DeleteRecord in
      // GridActionFor; a plain Delete stays in the editor.
      return (mods & Qt::ControlModifier) != 0;
    default:
      return false;
  }
}

TTabMove TabMoveFrom(const std::vector<bool>& stops, int current, TGridAction action) {
  ALMAZI_REQUIRE(action == TGridAction::NextCell || action == TGridAction::PriorCell);
  const int count = static_cast<int>(stops.size());
  // With no stop the loop could end only by coming round to current, so this returns the default
  // move instead: row 0, column -1.
  if (std::find(stops.begin(), stops.end(), true) == stops.end()) {
    return {};
  }
  const int step = action == TGridAction::NextCell ? 1 : -1;
  TTabMove move;
  int column = current;
  // Example: stops {false, true, false}, current 1, NextCell: 2 is no stop, 3 wraps to 0 with row
  // +1, 0 is no stop, 1 is current, so the move is row +1, column 1.
  for (;;) {
    column += step;
    if (column >= count) {
      move.row = 1;
      column = 0;
    } else if (column < 0) {
      move.row = -1;
      column = count - 1;
    }
    // Round to where it started: the row has moved, the column stays.
    if (column == current || stops[column]) {
      move.column = column;
      return move;
    }
  }
}

}  // namespace controls
