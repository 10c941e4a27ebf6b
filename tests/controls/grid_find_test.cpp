// Find in the grid, through real keys and clicks on the grid and the Find dialog; the search
// runs on its own connection on a worker thread, as in the program.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <vector>

#include "data/controls/find_dialog.h"
#include "data/controls/grid_find.h"
#include "data/core/dataset.h"
#include "engine/table_reader.h"
#include "grid_fixture.h"

using grid_testing::GridWindow;
using testing_support::TestApplication;

namespace {

// 'éclat' and 'ÉCLATANT' serve the case-folding cases; QTY 25, 125 and 250 tell whole-field from
// any-part number matches.
constexpr const char* kSchema =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), CITY VARCHAR(20), QTY INTEGER);"
    "INSERT INTO T VALUES (1, 'alpha', 'Paris', 10), (2, 'éclat', 'Lyon', 25), (3, 'beta', 'Nice', 125),"
    "(4, 'alphabet', 'Paris', 7), (5, 'Gamma', 'ÉCLATANT', 250);";
// Indexes follow the column order of T.
enum Column { kId, kName, kCity, kQty };

using Direction = core::TFindDirection;
using engine::MatchPart;

// Drives the Find dialog as a user does, on the window it refers to.
struct Searcher {
  GridWindow& w;

  controls::TFindDialog* Dialog() const { return w.grid->Finder().Dialog(); }
  // Ctrl+F in the grid, then the options set in the dialog.
  void Open(const char* text, MatchPart part = MatchPart::AnyPart, bool matchCase = false, bool all = false) {
    // Focus goes to the grid first, so Ctrl+F reaches the grid even after the dialog or editor had
    // it.
    w.grid->setFocus();
    QTest::keyClick(w.grid, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(Dialog()->isVisible());
    QLineEdit* edit = Dialog()->TextEdit();
    // The dialog opens with the current cell's text, so the old text is removed before typing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(text));
    // The combo box index is taken to equal the MatchPart value.
    Dialog()->MatchBox()->setCurrentIndex(static_cast<int>(part));
    if (Dialog()->MatchCaseBox()->isChecked() != matchCase) {
      // Space toggles the box only when its state differs from the one wanted, so every option is
      // set afresh each time.
      QTest::keyClick(Dialog()->MatchCaseBox(), Qt::Key_Space);
    }
    ASSERT_EQ(Dialog()->MatchCaseBox()->isChecked(), matchCase);
    if (Dialog()->AllColumnsButton()->isChecked() != all) {
      // With all false, Space goes to the first QRadioButton child of the dialog, taken as the
      // current-column choice.
      QTest::keyClick(all ? Dialog()->AllColumnsButton() : Dialog()->findChildren<QRadioButton*>().front(),
                      Qt::Key_Space);
    }
    ASSERT_EQ(Dialog()->AllColumnsButton()->isChecked(), all);
  }
  void Click(Direction d) {
    QTest::mouseClick(d == Direction::fdForward ? Dialog()->FindNextButton() : Dialog()->FindPreviousButton(),
                      Qt::LeftButton);
    Wait();
  }
  // QTRY spins the event loop so the worker's result can arrive; Searching() false means the
  // search has ended.
  void Wait() { QTRY_VERIFY_WITH_TIMEOUT(!w.grid->Finder().Searching(), 20000); }
  std::string Status() const { return Dialog()->Status().toStdString(); }
  core::TField* Selected() const { return w.grid->SelectedField(); }
};

// Walks from the first record in key order until the ID matches; the ID must exist in the table.
void GoTo(GridWindow& w, int id, int column) {
  w.table.First();
  while (w.Id() != std::to_string(id)) {
    w.table.Next();
  }
  w.grid->SetSelectedIndex(column);
}

struct FindCase {
  const char* what;
  int fromId;
  int column;
  const char* text;
  MatchPart part;
  bool matchCase;
  bool allColumns;
  Direction direction;
  // A foundColumn equal to the starting column means the selection must not move either.
  int foundId;     // 0: not found, the record stays
  int foundColumn;
};

// Each case is traced on kSchema. Forward from 1 skips record 1 itself and finds 'alphabet' at 4.
// "bet" at the start finds 'beta', not the end of 'alphabet'. Whole-field "25" finds 2 but not 125
// or 250, while any part from 2 finds 125 at 3. Match case on NAME alone refuses 'éclat', but over
// all columns it finds 'ÉCLATANT' in CITY at 5.
TEST(GridFind, FindsByTheDisplayTextInKeyOrder) {
  const std::vector<FindCase> cases = {
      {"forward, past the current record", 1, kName, "alpha", MatchPart::AnyPart, false, false, Direction::fdForward, 4, kName},
      {"backward", 5, kName, "alpha", MatchPart::AnyPart, false, false, Direction::fdBackward, 4, kName},
      {"all columns: the matching column", 1, kName, "lyon", MatchPart::AnyPart, false, true, Direction::fdForward, 2, kCity},
      {"start of field", 1, kName, "bet", MatchPart::StartOfField, false, false, Direction::fdForward, 3, kName},
      {"start of field skips a middle", 3, kName, "pha", MatchPart::StartOfField, false, false, Direction::fdForward, 0, kName},
      {"whole field", 1, kName, "alph", MatchPart::WholeField, false, false, Direction::fdForward, 0, kName},
      {"Unicode case folding", 1, kName, "ÉCLAT", MatchPart::AnyPart, false, false, Direction::fdForward, 2, kName},
      {"match case refuses other case", 1, kName, "ÉCLAT", MatchPart::AnyPart, true, false, Direction::fdForward, 0, kName},
      {"match case, all columns", 1, kName, "ÉCLAT", MatchPart::AnyPart, true, true, Direction::fdForward, 5, kCity},
      {"numbers as shown", 1, kQty, "25", MatchPart::WholeField, false, false, Direction::fdForward, 2, kQty},
      {"numbers, any part", 2, kQty, "25", MatchPart::AnyPart, false, false, Direction::fdForward, 3, kQty},
      {"not found", 2, kCity, "zzz", MatchPart::AnyPart, false, false, Direction::fdForward, 0, kCity},
  };
  GridWindow w(0, kSchema);
  Searcher s{w};
  // All cases share one window; GoTo and Open reset the record, column and every option, so no
  // case depends on the one before.
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    GoTo(w, c.fromId, c.column);
    s.Open(c.text, c.part, c.matchCase, c.allColumns);
    s.Click(c.direction);
    if (c.foundId == 0) {
      EXPECT_EQ(w.Id(), std::to_string(c.fromId)) << "the record stays";
      EXPECT_EQ(s.Status(), "\"" + std::string(c.text) + "\" was not found.");
    } else {
      EXPECT_EQ(w.Id(), std::to_string(c.foundId));
      EXPECT_EQ(s.Status(), "");
    }
    // The selected column is checked for found and not-found cases alike.
    EXPECT_EQ(s.Selected(), w.Field(c.foundColumn));
  }
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// From record 1, "paris" forward finds 4. The next search finds no later match, stays on 4 and
// reports the end. Only the search after that wraps back to 1.
TEST(GridFind, EnterFindsNextAndTheEndIsSaidOnceBeforeTheSearchWraps) {
  GridWindow w(0, kSchema);
  Searcher s{w};
  GoTo(w, 1, kCity);
  s.Open("paris");
  QTest::keyClick(s.Dialog()->TextEdit(), Qt::Key_Return);
  s.Wait();
  EXPECT_EQ(w.Id(), "4");
  QTest::keyClick(s.Dialog()->TextEdit(), Qt::Key_Return);
  s.Wait();
  EXPECT_EQ(w.Id(), "4");
  EXPECT_EQ(s.Status(), "Searched to the end of the table");
  QTest::keyClick(s.Dialog()->TextEdit(), Qt::Key_Return);
  s.Wait();
  EXPECT_EQ(w.Id(), "1") << "wrapped to the first match";
  EXPECT_EQ(s.Status(), "");

  // Esc closes the dialog; F3 and Shift+F3 go on from the grid.
  QTest::keyClick(s.Dialog(), Qt::Key_Escape);
  EXPECT_FALSE(s.Dialog()->isVisible());
  // F3 repeats the last text forward from the grid (1 to 4), and Shift+F3 searches backward (4 to
  // 1).
  QTest::keyClick(w.grid, Qt::Key_F3);
  s.Wait();
  EXPECT_EQ(w.Id(), "4");
  QTest::keyClick(w.grid, Qt::Key_F3, Qt::ShiftModifier);
  s.Wait();
  EXPECT_EQ(w.Id(), "1");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridFind, TheDialogOpensWithTheCurrentCellsText) {
  GridWindow w(0, kSchema);
  GoTo(w, 3, kCity);
  QTest::keyClick(w.grid, Qt::Key_F, Qt::ControlModifier);
  // The prefilled text is the display text of record 3's CITY.
  EXPECT_EQ(w.grid->Finder().Dialog()->TextEdit()->text().toStdString(), "Nice");
  EXPECT_EQ(w.grid->Finder().Dialog()->windowTitle().toStdString(), "Find");
}

TEST(GridFind, APendingEditIsPostedBeforeTheMove) {
  GridWindow w(0, kSchema);
  Searcher s{w};
  GoTo(w, 1, kName);
  s.Open("beta");
  w.grid->setFocus();
  // The cell editor is open with a changed value that is not yet written to the file.
  w.Type("omega");  // typed into the cell editor, not yet written
  ASSERT_TRUE(w.grid->EditorMode());
  // The edit is posted before the move: the file holds "omega" and the table is back in browse
  // state.
  s.Click(Direction::fdForward);
  EXPECT_EQ(w.Id(), "3");
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID = 1"), "omega");
  EXPECT_EQ(w.State(), core::TDataSetState::dsBrowse);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridFind, EscStopsARunningSearchAndTheGridStaysResponsive) {
  // 1.5 million rows and text that is nowhere, searched over all columns, keep the search running
  // long enough to be stopped.
  GridWindow w(0, grid_testing::LargeTableSql(1500000));
  Searcher s{w};
  GoTo(w, 1, kName);
  s.Open("not in the table", MatchPart::AnyPart, false, true);
  // Clicked without Wait, so the search is still running when the next steps act.
  QTest::mouseClick(s.Dialog()->FindNextButton(), Qt::LeftButton);
  ASSERT_TRUE(w.grid->Finder().Searching());
  // The grid moves while the search runs.
  QTest::keyClick(w.grid, Qt::Key_Down);
  EXPECT_EQ(w.Id(), "2");
  // rfind at position 0 tests that the status starts with "Searching".
  QTRY_VERIFY_WITH_TIMEOUT(s.Status().rfind("Searching", 0) == 0, 2000);
  ASSERT_TRUE(w.grid->Finder().Searching()) << "the search must still run to be stopped";
  QElapsedTimer stopping;
  stopping.start();
  QTest::keyClick(s.Dialog(), Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(!w.grid->Finder().Searching(), 2000);
  // Stopping must take effect within 500 ms of the Esc.
  EXPECT_LT(stopping.elapsed(), 500);
  EXPECT_EQ(s.Status(), "Search stopped.");
  EXPECT_TRUE(s.Dialog()->isVisible()) << "the first Esc stops the search only";
  // A stopped search leaves the record where the user moved it.
  EXPECT_EQ(w.Id(), "2");
  QTest::keyClick(s.Dialog(), Qt::Key_Escape);
  EXPECT_FALSE(s.Dialog()->isVisible());
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

}  // namespace
