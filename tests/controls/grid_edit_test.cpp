// Cell editing in the grid: the editor's keys, the characters each field accepts, when the
// text reaches the field and the file, and leaving the grid. Real key events on real files.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QWindow>

#include "data/controls/confirm_dialog.h"
#include "data/core/exceptions.h"
#include "data/core/query.h"
#include "grid_fixture.h"

using controls::TGridOption;
using core::TDataSetState;
using grid_testing::Clicks;
using grid_testing::GridWindow;
using grid_testing::ModalAnswer;
using testing_support::TestApplication;
namespace g = grid_testing;

namespace {

// The window with the current cell moved to a column of the first record.
void GoToColumn(GridWindow& w, int column) {
  w.grid->SetSelectedIndex(column);
  // An ASSERT inside a helper only returns from the helper, so the calling test still goes on
  // after a failed selection.
  ASSERT_EQ(w.grid->SelectedIndex(), column);
}

TEST(GridEdit, TypingOnAnEmptyTableStartsAFirstRecord) {
  GridWindow w(0);
  GoToColumn(w, g::kName);
  // Typing on an empty table starts an inserted record and opens the editor, but the file gets no
  // row until a move posts it.
  w.Type("Ann");
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.EditorText(), "Ann");
  EXPECT_EQ(w.FileCount(), "0");
  // Before this Down the file still holds no row; the post is what writes "Ann".
  w.Key(Qt::Key_Down);  // posts, then appends after the new last record
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T"), "Ann");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridEdit, TypingIntoAClosedCellReplacesItsText) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  // The typed letter replaces the cell's text rather than adding to it, and it puts the table into
  // dsEdit.
  w.Type("Q");
  EXPECT_EQ(w.EditorText(), "Q");
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(w.grid->EditorChanged());
  // The field gets the text only when it is written.
  EXPECT_EQ(w.Text(g::kName), "R1");
}

TEST(GridEdit, ACharacterBeyondTheBasicPlaneIsTypedLikeAnyOther) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  // U+1F48E lies outside the basic plane, so the QString holds it as a surrogate pair; it is sent
  // as a single key event that carries only text, with no key code.
  const QString gem = QString::fromUcs4(U"\U0001F48E");  // one character, two UTF-16 units
  QTest::sendKeyEvent(QTest::Click, w.Target(), Qt::Key_unknown, gem, Qt::NoModifier);
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_EQ(w.Editor()->text(), gem);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), gem.toStdString());
}

TEST(GridEdit, EscapeTwicePutsTheTextBackThenCancelsTheEdit) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  // The first Esc puts "R1" back into the editor and closes it but keeps dsEdit; the second Esc
  // cancels the edit itself.
  w.Type("Zed");
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_EQ(w.EditorText(), "R1");
  EXPECT_FALSE(w.grid->EditorChanged());
  EXPECT_FALSE(w.grid->EditorMode());
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Text(g::kName), "R1");
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "R1");
}

TEST(GridEdit, EscapeAfterEnterCancelsTheWrittenChange) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  w.Type("Zed");
  // Return has already written "Zed" into the field, so a single Esc goes straight to cancelling
  // the edit, and the field shows "R1" again.
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.Text(g::kName), "Zed");
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Text(g::kName), "R1");
}

// Keys typed into a cell of a field that refuses them: the file, the state and the text stay.
struct RefusedCase {
  const char* name;
  int column;
  const char* typed;
};

class GridRefusedKeys : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GridRefusedKeys, ChangeNothing) {
  const RefusedCase& c = GetParam();
  GridWindow w(3);
  // The whole file is compared byte for byte before and after, so a write to any part of it, not
  // only the typed field, fails the case.
  const std::string before = g::FileBytes(w.file());
  GoToColumn(w, c.column);
  const std::string shown = w.Field(c.column)->DisplayText();
  w.Type(c.typed);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(w.grid->EditorChanged());
  // The text is compared only when the editor opened, and never for the memo column.
  if (w.grid->EditorMode() && c.column != g::kNote) {
    EXPECT_EQ(w.EditorText(), shown);
  }
  w.Key(Qt::Key_Down);
  EXPECT_EQ(g::FileBytes(w.file()), before);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// The last argument names each instance after its case, so a failure is reported as, for example,
// Fields/GridRefusedKeys.ChangeNothing/LetterInInteger.
INSTANTIATE_TEST_SUITE_P(
    Fields, GridRefusedKeys,
    ::testing::Values(RefusedCase{"LetterInInteger", g::kQty, "x"}, RefusedCase{"SeparatorInInteger", g::kQty, "."},
                      RefusedCase{"ExponentInInteger", g::kQty, "e"}, RefusedCase{"LetterInFloat", g::kPrice, "x"},
                      RefusedCase{"KeyInMemo", g::kNote, "x"}, RefusedCase{"DigitInMemo", g::kNote, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridEdit, FloatCellsTakeTheExponentAndTheSeparator) {
  GridWindow w(3);
  GoToColumn(w, g::kPrice);
  // The separator is taken from the field, so the typed text is a valid number whatever separator
  // the locale uses.
  const std::string separator(1, w.Field(g::kPrice)->DecimalSeparator());
  w.Type(("-1" + separator + "5e2").c_str());
  EXPECT_EQ(w.EditorText(), "-1" + separator + "5e2");
  w.Key(Qt::Key_Down);
  // -1.5e2 is -150; the file holds it as a real number, which SQLite prints as "-150.0".
  EXPECT_EQ(w.FileValue("SELECT PRICE FROM T WHERE ID=1"), "-150.0");
}

TEST(GridEdit, MemoCellsShowTheirKindAndTakeNoKeys) {
  GridWindow w(3);
  GoToColumn(w, g::kNote);
  w.Key(Qt::Key_F2);
  // Record 1 has no note and shows "(Memo)", record 2 has one and shows "(MEMO)", so the case of
  // the word tells an empty memo from a filled one.
  EXPECT_EQ(w.EditorText(), "(Memo)");  // row 1 has no note
  w.Key(Qt::Key_Backspace);
  w.Key(Qt::Key_Delete);
  EXPECT_EQ(w.EditorText(), "(Memo)");
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_F2);
  EXPECT_EQ(w.EditorText(), "(MEMO)");
}

TEST(GridEdit, EnterWritesTheFieldWithoutPostingAndDownPosts) {
  GridWindow w(3);
  GoToColumn(w, g::kQty);
  w.Type("77");
  // Return closes the editor and writes 77 into the field; the record is modified and still in
  // dsEdit, and the file keeps 10 until Down posts and moves to ID 2.
  w.Key(Qt::Key_Return);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.Text(g::kQty), "77");
  EXPECT_TRUE(w.table.Modified());
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_EQ(w.FileValue("SELECT QTY FROM T WHERE ID=1"), "10");
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.FileValue("SELECT QTY FROM T WHERE ID=1"), "77");
  EXPECT_EQ(w.Id(), "2");
}

TEST(GridEdit, EnterOpensAndF2PutsTheCaretAtTheEnd) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  // Return opens the editor with the whole text selected; the F2 that follows drops the selection
  // and puts the caret after the last character, position 2 in "R1".
  w.Key(Qt::Key_Return);
  ASSERT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.Editor()->selectedText(), "R1");
  w.Key(Qt::Key_F2);
  EXPECT_FALSE(w.Editor()->hasSelectedText());
  EXPECT_EQ(w.Editor()->cursorPosition(), 2);
  w.Key(Qt::Key_Home);  // the caret, not the column
  w.Type("x");
  EXPECT_EQ(w.EditorText(), "xR1");
  EXPECT_EQ(w.grid->SelectedIndex(), g::kName);

  // A second window checks that F2 on a closed cell opens it with the same caret at the end and
  // nothing selected.
  GridWindow closed(3);
  GoToColumn(closed, g::kName);
  closed.Key(Qt::Key_F2);
  EXPECT_TRUE(closed.grid->EditorMode());
  EXPECT_FALSE(closed.Editor()->hasSelectedText());
  EXPECT_EQ(closed.Editor()->cursorPosition(), 2);
}

// Insert, and Down appending on a grid whose rows are full, put a new record on the row the
// editor was on: still a move to another record, which closes the editor.
TEST(GridEdit, InsertAndAppendCloseTheEditor) {
  // Both keys run on 60 rows after Ctrl+End, so the current row is the last visible one; "Bee" is
  // posted to record 60 before the new record takes that row.
  for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Down}) {
    GridWindow w(60);
    w.Key(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(w.grid->CurrentRow(), w.grid->VisibleRowCount() - 1);
    GoToColumn(w, g::kName);
    w.Type("Bee");
    w.Key(key);
    EXPECT_EQ(w.State(), TDataSetState::dsInsert) << key;
    EXPECT_FALSE(w.grid->EditorMode()) << key;
    EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=60"), "Bee") << key;
  }
}

TEST(GridEdit, DeleteInAClosedCellDoesNothing) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  w.Key(Qt::Key_Delete);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
}

TEST(GridEdit, StringFieldsStopAtTheirSize) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  w.Type("abcdefghijklmnopqrstuvwxyz");
  // Of the 26 letters typed, only 20 are kept, the NAME field's size.
  EXPECT_EQ(w.EditorText(), "abcdefghijklmnopqrst");
}

// A text longer than its field (written by another program) is shown whole and kept while
// untouched; a change that leaves it too long is refused with a message, never cut silently.
TEST(GridEdit, AValueLongerThanItsFieldIsKeptUntilChangedAndAChangedOneRefused) {
  GridWindow w(3);
  // hex(zeroblob(50001)) gives 100002 hex digits; with the leading "L" the stored name is 100003
  // characters, as asserted below.
  testing_support::ExecSql(w.file(), "UPDATE T SET NAME = 'L' || hex(zeroblob(50001)) WHERE ID = 1");
  w.table.Refresh();
  const std::string stored = w.FileValue("SELECT NAME FROM T WHERE ID=1");
  ASSERT_EQ(stored.size(), 100003u);
  // The lambda compares the strings with EXPECT_TRUE, so a failure prints only the two sizes and
  // the first five characters, not 100003 characters of text.
  auto expectText = [&](const char* what, const std::string& text, const std::string& expected) {
    EXPECT_TRUE(text == expected) << what << ": " << text.size() << " characters instead of " << expected.size()
                                  << ", starting " << text.substr(0, 5);
  };
  GoToColumn(w, g::kName);
  w.Key(Qt::Key_F2);
  expectText("check 1", w.EditorText(), stored);
  w.Key(Qt::Key_End);
  w.Type("Z");  // no room for more
  // The untouched value is kept as it was: Down moves to ID 2 without an error, and the file still
  // holds all 100003 characters.
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.Id(), "2");
  expectText("check 2", w.FileValue("SELECT NAME FROM T WHERE ID=1"), stored);

  w.Key(Qt::Key_Up);
  w.Key(Qt::Key_F2);
  // Backspace leaves 100002 characters, still more than the 20 that fit, so Down reports one
  // error, the record stays in dsEdit with the editor open on the shorter text, and the file is
  // unchanged.
  w.Key(Qt::Key_Backspace);
  w.Key(Qt::Key_Down);
  const auto errors = TestApplication::TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("too long: 100002 characters where at most 20 fit."), std::string::npos) << errors[0];
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(w.grid->EditorMode());
  expectText("check 3", w.EditorText(), stored.substr(0, stored.size() - 1));
  expectText("check 4", w.FileValue("SELECT NAME FROM T WHERE ID=1"), stored);
  w.Key(Qt::Key_Escape);  // the text back as it was
  expectText("check 5", w.EditorText(), stored);
}

TEST(GridEdit, EditMaskApplies) {
  GridWindow w(3);
  w.Field(g::kQty)->SetEditMask("999");
  GoToColumn(w, g::kQty);
  w.Key(Qt::Key_F2);
  // The field's edit mask reaches the open editor as its Qt input mask.
  EXPECT_EQ(w.Editor()->inputMask().toStdString(), "999");
}

TEST(GridEdit, MovingToAnotherColumnWritesTheText) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  w.Type("Bo");
  w.Key(Qt::Key_Right);  // in the open editor: the caret
  EXPECT_TRUE(w.grid->EditorMode());
  // Tab closes the editor and writes "Bo" into the field, but the file keeps "R1" until a row move
  // posts the record.
  w.Key(Qt::Key_Tab);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.Text(g::kName), "Bo");
  EXPECT_EQ(w.grid->SelectedIndex(), g::kQty);
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "R1");
  w.Key(Qt::Key_Up);  // the move posts even though it goes nowhere
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "Bo");
}

TEST(GridEdit, AnInvalidDateRaisesTheFieldsErrorAndEverythingStays) {
  GridWindow w(3);
  GoToColumn(w, g::kWhen);
  w.Type("2020-13-45");
  // Down, Tab and Return each fail on the invalid date: one error that names WHEN_ and the
  // YYYY-MM-DD format, no move of record or column, and the editor still open with the typed text.
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Tab, Qt::Key_Return}) {
    w.Key(key);
    auto errors = TestApplication::TakeErrors();
    ASSERT_EQ(errors.size(), 1u) << key;
    EXPECT_NE(errors[0].find("WHEN_"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("YYYY-MM-DD"), std::string::npos) << errors[0];
    EXPECT_EQ(w.Id(), "1");
    EXPECT_EQ(w.grid->SelectedIndex(), g::kWhen);
    EXPECT_TRUE(w.grid->EditorMode());
    EXPECT_EQ(w.EditorText(), "2020-13-45");
    EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  }
  // None of the three attempts reached the file, which still holds its first date.
  EXPECT_EQ(w.FileValue("SELECT WHEN_ FROM T WHERE ID=1"), "2020-01-01");
}

TEST(GridEdit, PostingWithARequiredFieldEmptyOpensTheEditorThere) {
  GridWindow w(2);
  // Ctrl+End and then Down append a new record after the last; only QTY is typed, so the required
  // NAME stays empty.
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  GoToColumn(w, g::kQty);
  w.Type("5");
  w.memo->setFocus();  // as a click on the navigator's Post would not: the grid loses it
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  // The post fails because NAME is required; the grid moves its current cell to NAME and opens and
  // focuses the editor there, the record stays inserted and the file keeps two rows.
  EXPECT_THROW(w.table.Post(), core::EDatabaseError);
  EXPECT_EQ(w.grid->SelectedIndex(), g::kName);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_TRUE(w.Editor()->hasFocus());
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.FileCount(), "2");
  // The same post is tried again only to check the exception's exact message text.
  try {
    w.table.Post();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'NAME' must have a value");
  }
}

TEST(GridEdit, KoreanModeEnterKeepsTheTextPendingUntilTheNextMove) {
  GridWindow w(3);
  // With dgAlwaysShowEditor set, Return does not write the field: the text stays in the open
  // editor, the field keeps "R1", and only the Down move posts "abc" to the file.
  w.grid->SetOptions(w.grid->Options() | TGridOption::dgAlwaysShowEditor);
  GoToColumn(w, g::kName);
  w.Type("abc");
  w.Key(Qt::Key_Return);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.EditorText(), "abc");
  EXPECT_EQ(w.Text(g::kName), "R1");
  EXPECT_FALSE(w.table.Modified());
  // Moving keeps the editor open, now on the next record.
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.EditorText(), "R2");
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "abc");
  // Esc does not close it either, and a left click on any cell opens it.
  w.Key(Qt::Key_Escape);
  EXPECT_TRUE(w.grid->EditorMode());
  // A click on another cell keeps the editor open and moves it there, showing that cell's value.
  w.Press(w.CellCenter(0, g::kQty));
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->SelectedIndex(), g::kQty);
  EXPECT_EQ(w.EditorText(), "10");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridEdit, AKoreanLocaleTurnsTheEditorOptionOn) {
  struct Env {
    const char* all;
    const char* messages;
    const char* lang;
    bool korean;
  };
  // Each case sets LC_ALL, LC_MESSAGES and LANG (a null pointer unsets the variable); for example
  // LC_ALL "en_US.UTF-8" overrides LANG "ko_KR" and gives false, and "kok_IN.UTF-8" is not Korean
  // although it starts with "ko".
  const Env cases[] = {
      {"ko_KR.UTF-8", nullptr, nullptr, true},
      {nullptr, "ko_KR", "en_US", true},
      {nullptr, nullptr, "ko", true},
      {"en_US.UTF-8", nullptr, "ko_KR", false},
      {"", "", "C", false},
      {nullptr, nullptr, nullptr, false},
      {"kok_IN.UTF-8", nullptr, nullptr, false},
      {nullptr, nullptr, "ko.UTF-8", true},
  };
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  };
  for (const Env& e : cases) {
    set("LC_ALL", e.all);
    set("LC_MESSAGES", e.messages);
    set("LANG", e.lang);
    // Each case builds a new grid, because the option is checked as a grid's default right after
    // construction.
    controls::TDBGrid grid(nullptr);
    EXPECT_EQ(grid.Options().testFlag(TGridOption::dgAlwaysShowEditor), e.korean)
        << (e.all ? e.all : "-") << " " << (e.messages ? e.messages : "-") << " " << (e.lang ? e.lang : "-");
  }
  // The three variables are unset at the end, so later tests build grids with none of them set.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
}

// A query on the grid's source that reads a table of its own, so that dropping that table makes
// its re-runs fail and ends the broadcast before the grid hears the data set change.
class BreakableQuery {
 public:
  explicit BreakableQuery(GridWindow& w) : w_(w) {
    // OTHER lives in a separate file, Other.db, in the window's folder, so dropping it fails only
    // this query and leaves T alone.
    testing_support::ExecSql(w.folder / "Other.db", "CREATE TABLE OTHER (X INTEGER)");
    query.SetDatabaseName("TESTDB");
    query.SetSQL("select * from OTHER");
    // Linking the query to the grid's source makes it follow the table's changes; once OTHER is
    // dropped, that follow-up fails with EDBEngineError.
    query.SetDataSource(&w.source);
    query.Open();
  }
  // The destructor unlinks the query from the source; q is declared after the window in each test,
  // so it is destroyed first.
  ~BreakableQuery() { query.SetDataSource(nullptr); }
  void Break() { testing_support::ExecSql(w_.folder / "Other.db", "DROP TABLE OTHER"); }
  core::TQuery query{"Query1"};

 private:
  GridWindow& w_;
};

TEST(GridEdit, ACancelWhoseBroadcastFailedDropsTheTypedText) {
  GridWindow w(3);
  BreakableQuery q(w);
  GoToColumn(w, g::kName);
  w.Type("Zed");
  q.Break();
  // Cancel throws after the table is already back in dsBrowse, so the grid must drop "Zed" even
  // though it did not see the cancel completed.
  EXPECT_THROW(w.table.Cancel(), core::EDBEngineError);  // as the navigator's Cancel
  ASSERT_EQ(w.State(), TDataSetState::dsBrowse);
  // The cancelled text is not pending any more: Enter does not write it back into an edit.
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Text(g::kName), "R1");
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// An append whose broadcast stopped at the query's failed re-run: the grid heard of the insert
// state, not of the new row, so it shows the records as they were, its marker where it was.
TEST(GridEdit, AnAppendWhoseBroadcastFailedIsNotShownInTheRows) {
  GridWindow w(3);
  BreakableQuery q(w);
  w.Key(Qt::Key_Down);
  const QRect first = w.grid->CellRect(0, 0);
  // The compared area starts at row 0's first cell and spans five rows to the viewport's right
  // edge, so only the painted data rows are compared, pixel for pixel.
  const QRect rows(first.left(), first.top(), w.grid->viewport()->width() - first.left(), 5 * w.grid->RowHeight());
  const QImage before = w.grid->viewport()->grab().toImage().copy(rows);
  q.Break();
  EXPECT_THROW(w.table.Append(), core::EDBEngineError);  // as the navigator's Append
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.grid->viewport()->grab().toImage().copy(rows), before);
  // The failed append's error is cleared here without being checked, so it is not counted by a
  // later check.
  TestApplication::TakeErrors();
}

// ---- The gate: every way the line edit changes its text ----

// One way of changing the open editor's text.
struct ChangeWay {
  const char* name;
  std::function<void(GridWindow&)> change;
};

// Each way changes the open QTY editor's text, "10", in its own manner, and each one is run
// through both gate tests below.
std::vector<ChangeWay> ChangeWays() {
  return {
      {"Typing", [](GridWindow& w) { w.Type("9"); }},
      {"Backspace", [](GridWindow& w) { w.Key(Qt::Key_Backspace); }},
      {"Delete",
       [](GridWindow& w) {
         // Home puts the caret first, so Delete removes the "1" and leaves "0".
         w.Key(Qt::Key_Home);
         w.Key(Qt::Key_Delete);
       }},
      {"Paste",
       [](GridWindow& w) {
         QApplication::clipboard()->setText("42");
         w.Key(Qt::Key_V, Qt::ControlModifier);
       }},
      {"ShiftInsert",
       [](GridWindow& w) {
         QApplication::clipboard()->setText("42");
         w.Key(Qt::Key_Insert, Qt::ShiftModifier);
       }},
      {"Cut",
       [](GridWindow& w) {
         // Select-all followed by Ctrl+X cuts the whole text and leaves the editor empty.
         w.Editor()->selectAll();
         w.Key(Qt::Key_X, Qt::ControlModifier);
       }},
      {"InputMethod",
       [](GridWindow& w) {
         // A committed input-method string changes the text without any key event.
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("5"));
         QApplication::sendEvent(w.Editor(), &commit);
       }},
      {"Drop",
       [](GridWindow& w) {
         // Through the window, as the platform delivers a drag: enter, then drop.
         QMimeData mime;
         mime.setText(QStringLiteral("8"));
         // The point is mapped into the window, and both events go to its window handle rather
         // than to the editor.
         const QPoint at = w.Editor()->mapTo(w.window.get(), QPoint(2, 2));
         QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w.window->windowHandle(), &enter);
         QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(w.window->windowHandle(), &drop);
       }},
      {"ContextMenuPaste",
       [](GridWindow& w) {
         QApplication::clipboard()->setText("42");
         // The context menu blocks while it is open, so a 20 ms timer picks "&Paste" in the open
         // popup and presses Return to choose it.
         QTimer::singleShot(20, [] {
           auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           ASSERT_NE(menu, nullptr);
           for (QAction* a : menu->actions()) {
             if (a->text() == QLatin1String("&Paste")) {
               menu->setActiveAction(a);
             }
           }
           QTest::keyClick(menu, Qt::Key_Return);
         });
         QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), w.Editor()->mapToGlobal(QPoint(2, 2)));
         QApplication::sendEvent(w.Editor(), &event);
       }},
  };
}

class GridEditorGate : public ::testing::TestWithParam<ChangeWay> {};

TEST_P(GridEditorGate, PutsTheTableIntoEditStateFirst) {
  GridWindow w(3);
  GoToColumn(w, g::kQty);
  // F2 opens the editor while the table still browses; each way must then move the table to dsEdit
  // before its text change is kept.
  w.Key(Qt::Key_F2);
  ASSERT_EQ(w.State(), TDataSetState::dsBrowse);
  GetParam().change(w);
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_NE(w.EditorText(), "10");
  EXPECT_TRUE(w.grid->EditorChanged());
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST_P(GridEditorGate, DropsTheChangeWhenTheRecordIsLockedElsewhere) {
  GridWindow w(3);
  // A second table on the same file holds the first record in Edit, so the grid's own edit fails:
  // one error, the state stays dsBrowse, and the text returns to "10", unchanged.
  core::TTable other("Other");
  other.SetDatabaseName("TESTDB");
  other.SetTableName("T.db");
  other.Open();
  other.Edit();  // holds the first record's lock
  GoToColumn(w, g::kQty);
  w.Key(Qt::Key_F2);
  GetParam().change(w);
  auto errors = TestApplication::TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.EditorText(), "10");
  EXPECT_FALSE(w.grid->EditorChanged());
}

INSTANTIATE_TEST_SUITE_P(Ways, GridEditorGate, ::testing::ValuesIn(ChangeWays()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Leaving the grid ----

TEST(GridLeave, FocusToAnotherControlDropsAnUntouchedInsertedRecord) {
  GridWindow w(3);
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  // Focus leaving the grid cancels an inserted record that nothing was typed into: the table
  // returns to ID 3 and the file keeps three rows.
  w.memo->setFocus();
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Id(), "3");
  EXPECT_EQ(w.FileCount(), "3");
}

TEST(GridLeave, TheEditorClosesWhenTheCancelOfAnUntouchedRecordFailsToBroadcast) {
  GridWindow w(3);
  BreakableQuery q(w);
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_F2);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  // With the query broken, the cancel caused by the focus change reports one error; the state is
  // still dsBrowse, the memo keeps the focus and the editor is hidden.
  q.Break();
  w.memo->setFocus();
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(w.memo->hasFocus());
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_FALSE(w.Editor()->isVisible());
}

TEST(GridLeave, ADialogOpeningIsNotLeaving) {
  GridWindow w(3);
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Down);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  // ModalAnswer presses Cancel in the confirmation box, so ConfirmDelete returns false, and the
  // modal box taking the focus leaves the inserted record in place.
  ModalAnswer answer(Clicks("Cancel"));
  EXPECT_FALSE(controls::ConfirmDelete(w.window.get()));
  EXPECT_EQ(answer.shown, "Delete record?");
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  // Nor is another window of the program taking the focus.
  QWidget other;
  other.show();
  other.activateWindow();
  (void)QTest::qWaitForWindowActive(&other);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
}

TEST(GridLeave, FocusToAnotherControlWritesAChangedTextWithoutPosting) {
  GridWindow w(3);
  GoToColumn(w, g::kName);
  w.Type("Cy");
  // Leaving the grid writes "Cy" into the field but posts nothing: the table stays in dsEdit and
  // the file keeps "R1".
  w.memo->setFocus();
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.Text(g::kName), "Cy");
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "R1");

  // An inserted record with a typed text is kept, its text written.
  GridWindow ins(3);
  ins.Key(Qt::Key_Insert);
  GoToColumn(ins, g::kName);
  ins.Type("New");
  ins.memo->setFocus();
  EXPECT_EQ(ins.State(), TDataSetState::dsInsert);
  EXPECT_EQ(ins.Text(g::kName), "New");
}

TEST(GridLeave, WhenWritingFailsTheGridTakesTheFocusBack) {
  GridWindow w(3);
  GoToColumn(w, g::kWhen);
  // "nope" is no date, so writing it when the focus leaves fails with one error naming WHEN_; the
  // editor takes the focus back and keeps the text.
  w.Type("nope");
  w.memo->setFocus();
  auto errors = TestApplication::TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("WHEN_"), std::string::npos);
  EXPECT_TRUE(w.Editor()->hasFocus());
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.EditorText(), "nope");
}

TEST(GridLeave, ClosingTheWindowWhileEditingLeavesTheFileAsItWas) {
  // The case runs once with the text only in the editor and once with it written into the field by
  // Return; in neither run may it reach the file.
  for (bool written : {false, true}) {
    GridWindow w(3);
    const std::string before = g::FileBytes(w.file());
    GoToColumn(w, g::kName);
    w.Type("Half");
    if (written) {
      w.Key(Qt::Key_Return);
    }
    // The window is destroyed before the table is closed, and then the file's bytes must match
    // those read before editing.
    w.window.reset();
    w.table.Close();
    EXPECT_EQ(g::FileBytes(w.file()), before) << written;
    EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "R1");
  }
}

}  // namespace
