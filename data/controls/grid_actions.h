#pragma once
// The grid's keys as actions: a key and its modifiers map to one TGridAction first, which the
// grid then acts on. The mapping looks at nothing but the key, so it is the same in every
// state; what an action does in a given state is the grid's.
#include <Qt>
#include <vector>

namespace controls {

enum class TGridAction {
  None,          // a key the grid takes and ignores (Ctrl+Tab, a lone Delete, ...)
  Type,          // a key that may type into the cell (tried on the editor)
  PriorRow,      // Up
  NextRow,       // Down; at the end it appends with dgEditing
  PageUp,        // PageUp: one screen of records up
  PageDown,      // PageDown: one screen down
  PriorColumn,   // Left
  NextColumn,    // Right
  Home,          // Home: the first column, or the first record with a single column
  End,           // End: the last column, or the last record with a single column
  TopRow,        // Ctrl+Up, Ctrl+PageUp: the topmost row shown
  BottomRow,     // Ctrl+Down, Ctrl+PageDown: the bottommost row held
  FirstColumn,   // Ctrl+Left
  LastColumn,    // Ctrl+Right
  FirstRecord,   // Ctrl+Home
  LastRecord,    // Ctrl+End
  NextCell,      // Tab: the next cell that can be edited, on to the next row
  PriorCell,     // Shift+Tab: the cell before, back to the prior row
  InsertRecord,  // Insert without modifiers
  DeleteRecord,  // Ctrl+Delete
  Enter,         // Return, Enter: opens the editor, or writes and closes it
  Escape,        // Esc: drops the editor's change, else cancels the record's
  EditCell,      // F2: opens the editor with the caret at the end
  Copy,          // Ctrl+C, Ctrl+Insert: the cell's edit text to the clipboard
  Paste,         // Ctrl+V, Shift+Insert: the clipboard's first line typed into the cell
  Find,          // Ctrl+F: the Find dialog
  FindNext,      // F3: the last search again, forward
  FindPrevious,  // Shift+F3: the last search again, backward
  ExportCsv,     // Ctrl+Shift+E: the table to a CSV file
};

// The action of a key with the given modifiers (Keypad does not count).
TGridAction GridActionFor(int key, Qt::KeyboardModifiers modifiers);

// The keys the open cell editor hands to the grid rather than act on itself: the row and page
// keys, Esc, Enter, F2, Tab and Shift+Tab when tabs move between cells, Insert alone (Shift+Insert
// pastes, Ctrl+Insert copies), Ctrl+Delete, and the keys of Find and export.
enum class TTabKeys { MoveFocus, MoveCells };
bool EditorPassesToGrid(int key, Qt::KeyboardModifiers modifiers, TTabKeys tabs);

// Where Tab or Shift+Tab goes from column `current`, among columns whose stop is true (one that
// can be edited). `row` is +1 when the move passes the last column onto the next row, -1 when it
// passes the first onto the prior one, else 0; `column` is the column to select, -1 when no
// column is a stop (nothing moves). REQUIRES: action is NextCell or PriorCell.
struct TTabMove {
  int row = 0;
  int column = -1;
};
TTabMove TabMoveFrom(const std::vector<bool>& stops, int current, TGridAction action);

}  // namespace controls
