// The grid's key table on real table files, with real key events.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <vector>

#include "grid_fixture.h"

using core::TDataSetState;
using grid_testing::Clicks;
using grid_testing::GridWindow;
using grid_testing::ModalAnswer;
using grid_testing::Presses;
using testing_support::TestApplication;
namespace g = grid_testing;

namespace {

// One key press with its modifiers, which default to none; the tests pass both straight to
// GridWindow::Key.
struct KeyStroke {
  Qt::Key key;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};

constexpr auto kCtrl = Qt::ControlModifier;

// A run of keys from the first cell of the first record of 50, and where it ends: the current
// record's ID (-1: the number of visible rows, -2: that plus one) and column.
struct MoveCase {
  const char* name;
  std::vector<KeyStroke> keys;
  int id;
  int column;
};

class GridMoves : public ::testing::TestWithParam<MoveCase> {};

// Each case gets a fresh window on a 50-record table and presses its keys in order. It then checks
// the current ID, the column and that the table is back in browse state. TakeErrors must come back
// empty, so no key in the run may report an error.
TEST_P(GridMoves, EndWhereTheKeyTableSays) {
  const MoveCase& c = GetParam();
  GridWindow w(50);
  for (const KeyStroke& k : c.keys) {
    w.Key(k.key, k.mods);
  }
  const int rows = w.grid->VisibleRowCount();
  // The -1 and -2 placeholders are resolved against the grid's height at run time. With 20 visible
  // rows, "CtrlDown" (-1) expects ID 20 and "PageDown" (-2) expects ID 21.
  const int id = c.id == -1 ? rows : c.id == -2 ? rows + 1 : c.id;
  // Id() gives the ID as text, so the expected number is turned into a string before comparing.
  EXPECT_EQ(w.Id(), std::to_string(id));
  EXPECT_EQ(w.grid->SelectedIndex(), c.column);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// The name lambda makes each case's name the test's suffix, so names must be unique and made only
// of letters, digits and underscores. Column 5 is the last column of the default table, as the End
// cases show.
INSTANTIATE_TEST_SUITE_P(
    KeyTable, GridMoves,
    ::testing::Values(
        MoveCase{"Down", {{Qt::Key_Down}}, 2, 0}, MoveCase{"DownUp", {{Qt::Key_Down}, {Qt::Key_Up}}, 1, 0},
        MoveCase{"UpAtTheFirst", {{Qt::Key_Up}}, 1, 0}, MoveCase{"PageDown", {{Qt::Key_PageDown}}, -2, 0},
        MoveCase{"PageDownPageUp", {{Qt::Key_PageDown}, {Qt::Key_PageUp}}, 1, 0},
        MoveCase{"Right", {{Qt::Key_Right}}, 1, 1}, MoveCase{"LeftAtTheFirstColumn", {{Qt::Key_Left}}, 1, 0},
        MoveCase{"RightAtTheLastColumn", {{Qt::Key_End}, {Qt::Key_Right}}, 1, 5},
        MoveCase{"End", {{Qt::Key_End}}, 1, 5}, MoveCase{"EndHome", {{Qt::Key_End}, {Qt::Key_Home}}, 1, 0},
        MoveCase{"CtrlRight", {{Qt::Key_Right, kCtrl}}, 1, 5},
        MoveCase{"CtrlLeft", {{Qt::Key_End}, {Qt::Key_Left, kCtrl}}, 1, 0},
        MoveCase{"CtrlEnd", {{Qt::Key_End, kCtrl}}, 50, 0},
        MoveCase{"CtrlEndCtrlHome", {{Qt::Key_End, kCtrl}, {Qt::Key_Home, kCtrl}}, 1, 0},
        MoveCase{"CtrlDown", {{Qt::Key_Down, kCtrl}}, -1, 0},
        MoveCase{"CtrlPageDown", {{Qt::Key_PageDown, kCtrl}}, -1, 0},
        MoveCase{"CtrlUp", {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Up, kCtrl}}, 1, 0},
        MoveCase{"CtrlPageUp", {{Qt::Key_Down}, {Qt::Key_PageUp, kCtrl}}, 1, 0}, MoveCase{"Tab", {{Qt::Key_Tab}}, 1, 1},
        MoveCase{"TabBack", {{Qt::Key_Tab}, {Qt::Key_Tab, Qt::ShiftModifier}}, 1, 0},
        MoveCase{"CtrlTabDoesNothing", {{Qt::Key_Tab, kCtrl}}, 1, 0},
        MoveCase{"AltTabDoesNothing", {{Qt::Key_Tab, Qt::AltModifier}}, 1, 0},
        MoveCase{
            "ShiftTabWrapsToTheLastColumnOfThePrevious", {{Qt::Key_Down}, {Qt::Key_Backtab, Qt::ShiftModifier}}, 1, 5},
        MoveCase{"TabWrapsToTheNextRecord", {{Qt::Key_End}, {Qt::Key_Tab}}, 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With only one column, Home and End have no column to move to; the test expects them to jump to
// the first and last record instead.
TEST(GridKeys, HomeAndEndMoveByRecordWithASingleColumn) {
  GridWindow w(0, "CREATE TABLE T (ID INTEGER PRIMARY KEY)");
  // The recursive query inserts IDs 1 to 30 straight into the file.
  testing_support::ExecSql(w.file(),
                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<30) "
                           "INSERT INTO T SELECT x FROM c");
  // The dataset is refreshed here because the rows were written to the file behind it.
  w.table.Refresh();
  w.Key(Qt::Key_End);
  EXPECT_EQ(w.Id(), "30");
  w.Key(Qt::Key_Home);
  EXPECT_EQ(w.Id(), "1");
}

// The small window keeps the NOTE column out of sight at the start, and the first assertion checks
// that. End must then scroll it in, with its right edge inside the viewport.
TEST(GridKeys, AColumnOutOfSightScrollsIntoView) {
  GridWindow w(3, g::kTypedSchema, 260, 200);
  ASSERT_TRUE(w.grid->CellRect(0, g::kNote).isEmpty());
  w.Key(Qt::Key_End);
  EXPECT_GT(w.grid->LeftColumn(), 0);
  const QRect last = w.grid->CellRect(0, g::kNote);
  ASSERT_FALSE(last.isEmpty());
  EXPECT_LE(last.right(), w.grid->viewport()->width());
  // The horizontal scroll bar counts in columns, so its value should equal the first visible
  // column.
  EXPECT_EQ(w.grid->horizontalScrollBar()->value(), w.grid->LeftColumn());
  w.Key(Qt::Key_Home);
  EXPECT_EQ(w.grid->LeftColumn(), 0);
}

TEST(GridKeys, TabLeavesTheGridWithoutTheTabsOption) {
  GridWindow w(3);
  // This clears only the dgTabs bit. Tab then moves the focus on to the memo instead of to the
  // next column.
  w.grid->SetOptions(w.grid->Options() & ~controls::TGridOptions(controls::TGridOption::dgTabs));
  w.Key(Qt::Key_Tab);
  EXPECT_TRUE(w.memo->hasFocus());
  EXPECT_EQ(w.grid->SelectedIndex(), 0);
}

// With the table closed, Down, Insert and typing must change nothing. The table stays closed, no
// editor opens and no error is reported.
TEST(GridKeys, AreIgnoredWhileTheTableIsClosed) {
  GridWindow w(5);
  w.table.Close();
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Insert);
  w.Type("x");
  EXPECT_FALSE(w.table.Active());
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridKeys, EmptyTableDownOrInsertStartsAFirstRecord) {
  // Each key gets its own fresh empty window, so the second pass does not see the first one's
  // record.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Insert}) {
    GridWindow w(0);
    ASSERT_TRUE(w.table.IsEmpty());
    EXPECT_EQ(w.grid->CurrentRow(), 0);
    w.Key(key);
    EXPECT_EQ(w.State(), TDataSetState::dsInsert) << key;
    EXPECT_EQ(w.table.RecordsHeld(), 1);
    // Up with nothing typed drops it again.
    w.Key(Qt::Key_Up);
    EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(w.table.IsEmpty());
    // FileCount is "0" because the dropped record never reached the file.
    EXPECT_EQ(w.FileCount(), "0");
  }
}

// Ctrl+End goes to the third record, and Down there appends a record. The appended record is
// 0-based row 3, after rows 0 to 2, with Eof set.
TEST(GridKeys, DownAtTheEndAppendsAndUpCancelsIt) {
  GridWindow w(3);
  w.Key(Qt::Key_End, kCtrl);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(w.table.Eof());
  EXPECT_TRUE(w.table.BufferIsInserted(w.table.ActiveRecord()));
  EXPECT_EQ(w.grid->CurrentRow(), 3);
  // Down again on the untouched appended record: nothing.
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  // Four records are held: the three real ones plus the appended one, with no second append.
  EXPECT_EQ(w.table.RecordsHeld(), 4);
  w.Key(Qt::Key_Up);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "3");
  EXPECT_EQ(w.FileCount(), "3");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Down reaches ID 2, and Insert adds a record before it. Down on that untouched record cancels it,
// which leaves ID 2 current and five records in the file.
TEST(GridKeys, DownOnAnUntouchedInsertionInTheMiddleCancelsIt) {
  GridWindow w(5);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_EQ(w.FileCount(), "5");
}

TEST(GridKeys, DownOnAReadOnlyTableDoesNotAppend) {
  GridWindow w(2);
  w.table.Close();
  // This replaces the file's permissions with owner-read only. The table is closed before the
  // change and reopened after it, so it opens the file read-only.
  std::filesystem::permissions(w.file(), std::filesystem::perms::owner_read);
  w.table.Open();
  w.Key(Qt::Key_End, kCtrl);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Insert);
  // Neither Down at the last record nor Insert may start a record, and neither may raise an error.
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Ctrl+End then End reaches the last cell of the last record.
TEST(GridKeys, TabFromTheLastCellOfTheLastRecordAppends) {
  GridWindow w(2);
  w.Key(Qt::Key_End, kCtrl);
  w.Key(Qt::Key_End);
  w.Key(Qt::Key_Tab);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.grid->SelectedIndex(), 0);
  // Shift+Tab goes back to the last column of the previous record, cancelling the append.
  w.Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_EQ(w.grid->SelectedIndex(), 5);
}

// With NAME and QTY read-only, Tab from ID jumps to PRICE and Shift+Tab jumps back over both. When
// every field is read-only, neither key moves the column or changes the record; both stay on ID of
// record 2.
TEST(GridKeys, TabSkipsReadOnlyColumnsAndStaysWhenAllAre) {
  GridWindow w(3);
  w.Field(g::kName)->SetReadOnly(true);
  w.Field(g::kQty)->SetReadOnly(true);
  w.Key(Qt::Key_Tab);
  EXPECT_EQ(w.grid->SelectedIndex(), g::kPrice);
  w.Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.grid->SelectedIndex(), g::kId);

  for (int c = 0; c < w.table.FieldCount(); ++c) {
    w.Field(c)->SetReadOnly(true);
  }
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Tab);
  w.Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(w.grid->SelectedIndex(), g::kId);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
}

// Two Downs reach row 2, where Insert puts an empty record. The empty record takes that row, its
// ID is blank, and the file still has four records because nothing was posted.
TEST(GridKeys, InsertAddsAnEmptyRecordBeforeTheCurrentOne) {
  GridWindow w(4);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Insert);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.grid->CurrentRow(), 2);
  EXPECT_EQ(w.Id(), "");
  EXPECT_EQ(w.FileCount(), "4");
}

// Ctrl+Delete: the confirmation's answer, the record it is pressed on, and what is current after.
struct DeleteCase {
  const char* name;
  // Number of records the table starts with.
  int rows;
  int downs;      // Down presses before it (from the first record)
  bool confirm;   // answered OK (else Cancel)
  bool byEscape;  // Cancel chosen by Esc
  // ID expected to be current after the key, or "" when the table ends up empty.
  const char* currentAfter;
  // The file's record count afterwards, as text.
  const char* countAfter;
};

class GridDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(GridDelete, AsksThenDeletesOnOk) {
  const DeleteCase& c = GetParam();
  GridWindow w(c.rows);
  for (int i = 0; i < c.downs; ++i) {
    w.Key(Qt::Key_Down);
  }
  // The answer is set up before the key press so that it is ready to answer the confirmation that
  // Ctrl+Delete opens. It clicks OK, presses Esc, or clicks Cancel, depending on the case.
  ModalAnswer answer(c.confirm ? Clicks("OK") : c.byEscape ? Presses(Qt::Key_Escape) : Clicks("Cancel"));
  w.Key(Qt::Key_Delete, kCtrl);
  EXPECT_EQ(answer.shown, "Delete record?");
  EXPECT_EQ(w.Id(), c.currentAfter);
  EXPECT_EQ(w.FileCount(), c.countAfter);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// With three records, one Down puts ID 2 current; deleting it makes ID 3 current. With two Downs
// ID 3 is deleted, and ID 2, the one before it, becomes current.
INSTANTIATE_TEST_SUITE_P(CtrlDelete, GridDelete,
                         ::testing::Values(DeleteCase{"CancelKeeps", 3, 1, false, false, "2", "3"},
                                           DeleteCase{"EscapeKeeps", 3, 1, false, true, "2", "3"},
                                           DeleteCase{"OkDeletesAndTheFollowingIsCurrent", 3, 1, true, false, "3", "2"},
                                           DeleteCase{"OkOnTheLastMakesThePrecedingCurrent", 3, 2, true, false, "2",
                                                      "2"},
                                           DeleteCase{"OkOnTheOnlyLeavesTheEmptyRow", 1, 0, true, false, "", "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl+Delete on an unposted insertion still asks, but answering OK only drops the new record. The
// file keeps its two records. The inner block ends that answer before the empty window is made.
TEST(GridKeys, CtrlDeleteOnAnInsertedRecordCancelsItAndOnAnEmptyTableDoesNothing) {
  GridWindow w(2);
  w.Key(Qt::Key_Insert);
  {
    ModalAnswer answer(Clicks("OK"));
    w.Key(Qt::Key_Delete, kCtrl);
    EXPECT_EQ(answer.shown, "Delete record?");
  }
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "1");
  EXPECT_EQ(w.FileCount(), "2");

  GridWindow empty(0);
  ModalAnswer never(Clicks("OK"));
  empty.Key(Qt::Key_Delete, kCtrl);
  // On an empty table no dialog appears, so shown stays empty.
  EXPECT_EQ(never.shown, "");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Deleting the last record leaves no held records and row 0 current. Down still works afterwards,
// just as on a table that started empty.
TEST(GridKeys, DeletingTheOnlyRecordLeavesOneEmptyRow) {
  GridWindow w(1);
  ModalAnswer answer(Clicks("OK"));
  w.Key(Qt::Key_Delete, kCtrl);
  EXPECT_TRUE(w.table.IsEmpty());
  EXPECT_EQ(w.table.RecordsHeld(), 0);
  EXPECT_EQ(w.grid->CurrentRow(), 0);
  // The empty table still takes a first record with Down.
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
}

}  // namespace
