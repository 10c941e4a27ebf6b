// The grid's key mapping and Tab arithmetic, without a window.
#include "data/controls/grid_actions.h"

#include <gtest/gtest.h>

#include <vector>

using controls::EditorPassesToGrid;
using controls::GridActionFor;
using controls::TabMoveFrom;
using controls::TGridAction;
using controls::TTabKeys;

namespace {

// Short names for Qt's modifier flags, so each case row of the tables below fits on one line.
constexpr auto kNone = Qt::NoModifier;
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kAlt = Qt::AltModifier;
constexpr auto kPad = Qt::KeypadModifier;

// Each row is a key, the modifiers held with it and the action GridActionFor must return; rows
// that expect None show combinations the grid maps to no action, such as Alt+Tab, Ctrl+A or plain
// Delete.
TEST(GridActions, KeysMapByTheirModifiers) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    TGridAction action;
  };
  // Several keys share one action (Ctrl+Down and Ctrl+PageDown, Ctrl+C and Ctrl+Insert), and the
  // keypad flag on an arrow is expected to leave its action unchanged.
  const std::vector<Case> cases = {
      {Qt::Key_Down, kNone, TGridAction::NextRow},
      {Qt::Key_Down, kPad, TGridAction::NextRow},  // the keypad's arrows are the arrows
      {Qt::Key_Down, kShift, TGridAction::NextRow},
      {Qt::Key_Down, kCtrl, TGridAction::BottomRow},
      {Qt::Key_PageDown, kCtrl, TGridAction::BottomRow},
      {Qt::Key_PageUp, kCtrl | kShift, TGridAction::TopRow},  // Ctrl decides, whatever else is held
      {Qt::Key_Home, kNone, TGridAction::Home},
      {Qt::Key_Home, kCtrl, TGridAction::FirstRecord},
      {Qt::Key_End, kCtrl, TGridAction::LastRecord},
      {Qt::Key_Tab, kNone, TGridAction::NextCell},
      {Qt::Key_Tab, kShift, TGridAction::PriorCell},
      {Qt::Key_Backtab, kShift, TGridAction::PriorCell},
      {Qt::Key_Tab, kAlt, TGridAction::None},
      {Qt::Key_Tab, kCtrl, TGridAction::None},
      {Qt::Key_Insert, kNone, TGridAction::InsertRecord},
      {Qt::Key_Insert, kShift, TGridAction::Paste},
      {Qt::Key_Insert, kCtrl, TGridAction::Copy},
      {Qt::Key_Insert, kAlt, TGridAction::None},
      {Qt::Key_C, kCtrl, TGridAction::Copy},
      {Qt::Key_V, kCtrl, TGridAction::Paste},
      {Qt::Key_Delete, kNone, TGridAction::None},
      {Qt::Key_Delete, kCtrl, TGridAction::DeleteRecord},
      {Qt::Key_Enter, kPad, TGridAction::Enter},
      {Qt::Key_F2, kNone, TGridAction::EditCell},
      {Qt::Key_A, kNone, TGridAction::Type},
      {Qt::Key_A, kCtrl, TGridAction::None},
      {Qt::Key_Backspace, kNone, TGridAction::Type},
  };
  for (const Case& c : cases) {
    // std::hex makes the key code print in hexadecimal, which is how Qt's key values are listed,
    // so a failing row can be matched to its Qt::Key name.
    EXPECT_EQ(GridActionFor(c.key, c.mods), c.action) << "key " << std::hex << c.key << " mods " << c.mods;
  }
}

// EditorPassesToGrid decides which keys the open editor hands on to the grid: row moves, keypad
// Insert and Ctrl+Delete pass, while Shift+Insert, plain Delete and Home stay with the editor; Tab
// stays under MoveFocus, but Shift+Backtab passes under MoveCells.
TEST(GridActions, EditorPassesOnlyTheGridsKeys) {
  EXPECT_TRUE(EditorPassesToGrid(Qt::Key_Up, kNone, TTabKeys::MoveFocus));
  EXPECT_TRUE(EditorPassesToGrid(Qt::Key_Insert, kPad, TTabKeys::MoveFocus));
  EXPECT_FALSE(EditorPassesToGrid(Qt::Key_Insert, kShift, TTabKeys::MoveFocus));  // pastes
  EXPECT_TRUE(EditorPassesToGrid(Qt::Key_Delete, kCtrl, TTabKeys::MoveFocus));
  EXPECT_FALSE(EditorPassesToGrid(Qt::Key_Delete, kNone, TTabKeys::MoveFocus));
  EXPECT_FALSE(EditorPassesToGrid(Qt::Key_Home, kNone, TTabKeys::MoveFocus));
  EXPECT_FALSE(EditorPassesToGrid(Qt::Key_Tab, kNone, TTabKeys::MoveFocus));
  EXPECT_TRUE(EditorPassesToGrid(Qt::Key_Backtab, kShift, TTabKeys::MoveCells));
}

// Each case gives the Tab stops per column, the current column and the action; the expected row is
// an offset from the current record (0 the same, 1 the next, -1 the prior), and column -1 means
// nothing moves.
TEST(GridActions, TabSkipsColumnsThatCannotBeEdited) {
  struct Case {
    const char* name;
    std::vector<bool> stops;
    int current;
    TGridAction action;
    int row;
    int column;
  };
  // For example, stops {false, true, true} from column 2 with NextCell find no stop after column
  // 2, so the move wraps to the next row (1) and its first stop, column 1; with no stops at all
  // the column stays -1.
  const std::vector<Case> cases = {
      {"next stop", {true, false, true}, 0, TGridAction::NextCell, 0, 2},
      {"wraps to the next row", {false, true, true}, 2, TGridAction::NextCell, 1, 1},
      {"back over the first column", {true, true, false}, 0, TGridAction::PriorCell, -1, 1},
      {"the only stop: the next row, same column", {false, true, false}, 1, TGridAction::NextCell, 1, 1},
      {"from a column that is no stop", {true, false, false}, 2, TGridAction::PriorCell, 0, 0},
      {"no stop: nothing moves", {false, false}, 0, TGridAction::NextCell, 0, -1},
      {"no columns", {}, 0, TGridAction::PriorCell, 0, -1},
  };
  for (const Case& c : cases) {
    const controls::TTabMove move = TabMoveFrom(c.stops, c.current, c.action);
    EXPECT_EQ(move.row, c.row) << c.name;
    EXPECT_EQ(move.column, c.column) << c.name;
  }
}

}  // namespace
