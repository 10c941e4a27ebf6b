// The record navigator beside the grid, on real table files, driven by real mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/controls/confirm_dialog.h"
#include "data/controls/db_navigator.h"
#include "data/core/data_link.h"
#include "grid_fixture.h"

using controls::TDBNavigator;
using controls::TNavButton;
using controls::TNavigateBtn;
using core::TDataSetState;
using grid_testing::Clicks;
using grid_testing::GridWindow;
using grid_testing::ModalAnswer;
using grid_testing::Presses;
using testing_support::TestApplication;

namespace {

// The letters that stand for the buttons, left to right; Post is S (save).
constexpr char kLetters[] = "FPNLIDESCR";

// Returns the letter's index in kLetters as the button, so the letters must keep the enum's order;
// for example 'N' gives index 2, nbNext.
TNavigateBtn ButtonOfLetter(char letter) { return static_cast<TNavigateBtn>(std::string(kLetters).find(letter)); }

// The window's controls: the grid with the navigator beneath it (attached in that order, as in
// the main window) and a line edit standing for the other controls. The grid has the focus.
class NavWindow : public GridWindow {
 public:
  enum class Access { ReadWrite, ReadOnly };

  // For ReadOnly the table is closed, its file left with read bits only, and reopened, so it opens
  // on a file it cannot write; the navigator then joins the layout below the grid on the grid's
  // own source.
  explicit NavWindow(int rows, Access access = Access::ReadWrite) : GridWindow(rows) {
    if (access == Access::ReadOnly) {
      table.Close();
      std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
      table.Open();
    }
    navigator = new TDBNavigator(window.get());
    window->layout()->addWidget(navigator);
    navigator->SetDataSource(&source);
    // Handing pending events to the loop lets the layout give the navigator and its buttons their
    // geometry before any click lands on them.
    QTest::qWait(0);  // lays the navigator out
  }

  TNavButton* button(TNavigateBtn b) const { return navigator->Button(b); }
  // QTest clicks at the widget's centre when no position is given, so this is a real press and
  // release on the button.
  void click(TNavigateBtn b) { QTest::mouseClick(button(b), Qt::LeftButton); }
  // Navigator clicks by letter, and 'd' for Down in the grid.
  void run(const char* steps) {
    // An ASSERT on a disabled button stops the run with that step's letter, rather than letting a
    // click that would be ignored pass silently.
    for (const char* s = steps; *s != '\0'; ++s) {
      if (*s == 'd') {
        Key(Qt::Key_Down);
      } else {
        ASSERT_TRUE(button(ButtonOfLetter(*s))->isEnabled()) << "step " << *s;
        click(ButtonOfLetter(*s));
      }
    }
  }

  // A letter for every enabled button, a dot for every disabled one.
  std::string enabled() const {
    // After opening three records, for example, this gives "..NLIDE..R": First and Prior off at
    // BOF, Post and Cancel off while browsing.
    std::string out;
    for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
      out += button(static_cast<TNavigateBtn>(i))->isEnabled() ? kLetters[i] : '.';
    }
    return out;
  }

  TDBNavigator* navigator = nullptr;
};

// Records the time of every move that a client hears, from its construction on.
class MoveClock : public core::TDataLink {
 public:
  // A second client on the same source, so its DataSetChanged calls show when the navigator's
  // moves reach the dataset.
  explicit MoveClock(core::TDataSource* source) {
    SetDataSource(source);
    clock_.start();
  }
  std::vector<qint64> moves;

 protected:
  // Each notification is logged as milliseconds since construction; the repeat tests compare these
  // times.
  void DataSetChanged() override { moves.push_back(clock_.elapsed()); }

 private:
  QElapsedTimer clock_;
};

}  // namespace

// ---- Which buttons are enabled ----

struct EnableCase {
  const char* name;
  int rows;
  NavWindow::Access access;
  const char* steps;  // as NavWindow::run takes them
  const char* expected;
};

class NavigatorEnabled : public ::testing::TestWithParam<EnableCase> {};

// Builds a window with the case's row count and access, runs its steps and compares the enabled
// string against the expected one.
TEST_P(NavigatorEnabled, FollowsTheDatasetFlags) {
  const EnableCase& c = GetParam();
  NavWindow w(c.rows, c.access);
  w.run(c.steps);
  EXPECT_EQ(w.enabled(), c.expected);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Short aliases keep each case of the table below on one line.
constexpr auto kRW = NavWindow::Access::ReadWrite;
constexpr auto kRO = NavWindow::Access::ReadOnly;

// The lambda turns each case's name into the test name, so names must be unique. "NextOnTheLast"
// with three records: two Nexts reach record 3 with Next still on, and the third finds none, sets
// EOF and turns N and L off. On an empty table, Edit starts an insertion, which shows as
// "....I..SCR".
INSTANTIATE_TEST_SUITE_P(Cases, NavigatorEnabled,
                         ::testing::Values(EnableCase{"AfterOpening", 3, kRW, "", "..NLIDE..R"},
                                           EnableCase{"AfterLast", 3, kRW, "L", "FP..IDE..R"},
                                           EnableCase{"AfterFirst", 3, kRW, "NF", "..NLIDE..R"},
                                           EnableCase{"NextThenPriorKeepsFirstEnabled", 3, kRW, "NP", "FPNLIDE..R"},
                                           EnableCase{"PriorOnceMoreOnTheFirst", 3, kRW, "NPP", "..NLIDE..R"},
                                           EnableCase{"ArrivingOnTheLastByNext", 3, kRW, "NN", "FPNLIDE..R"},
                                           EnableCase{"NextOnTheLast", 3, kRW, "NNN", "FP..IDE..R"},
                                           EnableCase{"OneRecord", 1, kRW, "", "..NLIDE..R"},
                                           EnableCase{"OneRecordNext", 1, kRW, "N", "FP..IDE..R"},
                                           EnableCase{"OneRecordNextPrior", 1, kRW, "NP", "..NLIDE..R"},
                                           EnableCase{"OneRecordNextFirst", 1, kRW, "NF", "..NLIDE..R"},
                                           EnableCase{"Empty", 0, kRW, "", "....I.E..R"},
                                           EnableCase{"EmptyEditInserts", 0, kRW, "E", "....I..SCR"},
                                           EnableCase{"EmptyInsertKeepsBofAndEof", 0, kRW, "I", "....I..SCR"},
                                           EnableCase{"EmptyInsertCancel", 0, kRW, "IC", "....I.E..R"},
                                           EnableCase{"EmptyDownAppends", 0, kRW, "d", "FP..ID.SCR"},
                                           EnableCase{"EmptyDownCancel", 0, kRW, "dC", "....I.E..R"},
                                           EnableCase{"ReadOnly", 3, kRO, "", "..NL......"},
                                           EnableCase{"ReadOnlyLast", 3, kRO, "L", "FP........"},
                                           EnableCase{"RefreshAfterOpening", 3, kRW, "R", "FPNLIDE..R"},
                                           EnableCase{"LastEdit", 3, kRW, "LE", "FP..ID.SCR"},
                                           EnableCase{"LastEditPost", 3, kRW, "LES", "FPNLIDE..R"},
                                           EnableCase{"LastEditCancel", 3, kRW, "LEC", "FPNLIDE..R"},
                                           EnableCase{"InsertKeepsTheFlags", 3, kRW, "I", "..NLID.SCR"},
                                           EnableCase{"DownOnTheLastAppends", 3, kRW, "Ld", "FP..ID.SCR"},
                                           EnableCase{"AppendCancel", 3, kRW, "LdC", "FPNLIDE..R"}),
                         [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

// Disabling the widget, closing the table and unbinding the source each turn all ten buttons off;
// reopening returns to the BOF flags even though Next had been clicked, and BtnClick with no
// dataset leaves the record at ID 1.
TEST(Navigator, AllDisabledWhenDisabledClosedOrUnbound) {
  NavWindow w(3);
  w.click(TNavigateBtn::nbNext);
  w.navigator->setEnabled(false);
  EXPECT_EQ(w.enabled(), "..........");
  w.navigator->setEnabled(true);
  EXPECT_EQ(w.enabled(), "FPNLIDE..R");

  w.table.Close();
  EXPECT_EQ(w.enabled(), "..........");
  w.table.Open();
  EXPECT_EQ(w.enabled(), "..NLIDE..R");

  w.navigator->SetDataSource(nullptr);
  EXPECT_EQ(w.enabled(), "..........");
  w.navigator->BtnClick(TNavigateBtn::nbNext);  // no dataset: nothing happens
  EXPECT_EQ(w.Id(), "1");
  w.navigator->SetDataSource(&w.source);
  EXPECT_EQ(w.enabled(), "..NLIDE..R");
}

// Posting a duplicate ID 2 fails once and leaves the insertion open with its flags; Cancel then
// returns to browsing with the file still at three rows.
TEST(Navigator, ButtonsFollowTheStateAFailedPostLeft) {
  NavWindow w(3);
  w.click(TNavigateBtn::nbInsert);
  w.table.FieldByName("ID")->SetEditText("2");  // a duplicate key
  w.table.FieldByName("NAME")->SetEditText("dup");
  w.click(TNavigateBtn::nbPost);
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1U);
  EXPECT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.enabled(), "..NLID.SCR");
  w.click(TNavigateBtn::nbCancel);
  EXPECT_EQ(w.enabled(), "FPNLIDE..R");
  EXPECT_EQ(w.FileCount(), "3");
}

// ---- Clicks ----

TEST(Navigator, ReleaseOffTheButtonDoesNothing) {
  // Moving off shows Next raised and a release there does not move; moving back on shows it down
  // again and that release moves to ID 2; a right-button click moves nothing.
  NavWindow w(3);
  TNavButton* next = w.button(TNavigateBtn::nbNext);
  const QPoint inside = next->rect().center();
  const QPoint outside(next->width() + 5, inside.y());

  QTest::mousePress(next, Qt::LeftButton, {}, inside);
  EXPECT_TRUE(next->IsDown());
  QTest::mouseMove(next, outside);
  EXPECT_FALSE(next->IsDown()) << "shown raised while the pointer is off";
  QTest::mouseRelease(next, Qt::LeftButton, {}, outside);
  EXPECT_EQ(w.Id(), "1");

  // Off and back on again: the release there clicks.
  QTest::mousePress(next, Qt::LeftButton, {}, inside);
  QTest::mouseMove(next, outside);
  QTest::mouseMove(next, inside);
  EXPECT_TRUE(next->IsDown());
  QTest::mouseRelease(next, Qt::LeftButton, {}, inside);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_FALSE(next->IsDown());

  // Only the left button clicks.
  QTest::mouseClick(next, Qt::RightButton);
  EXPECT_EQ(w.Id(), "2");
}

// Events go to the window handle, so the pointer passes from Next to Last as a real drag would;
// neither shows down, the release over Last clicks neither, and only a fresh click on Last moves
// to ID 3.
TEST(Navigator, PressOnOneButtonReleaseOnItsNeighbourClicksNeither) {
  NavWindow w(3);
  QWindow* window = w.window->windowHandle();
  auto at = [&](TNavigateBtn b) { return w.button(b)->mapTo(w.window.get(), w.button(b)->rect().center()); };
  QTest::mousePress(window, Qt::LeftButton, {}, at(TNavigateBtn::nbNext));
  QTest::mouseMove(window, at(TNavigateBtn::nbLast));
  EXPECT_FALSE(w.button(TNavigateBtn::nbNext)->IsDown());
  EXPECT_FALSE(w.button(TNavigateBtn::nbLast)->IsDown());
  QTest::mouseRelease(window, Qt::LeftButton, {}, at(TNavigateBtn::nbLast));
  EXPECT_EQ(w.Id(), "1");
  EXPECT_EQ(w.enabled(), "..NLIDE..R");

  QTest::mouseClick(window, Qt::LeftButton, {}, at(TNavigateBtn::nbLast));
  EXPECT_EQ(w.Id(), "3");
}

TEST(Navigator, ClicksNeverTakeTheFocus) {
  NavWindow w(3);
  for (QWidget* focused : {static_cast<QWidget*>(w.grid), static_cast<QWidget*>(w.memo)}) {
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    for (char letter : std::string("NLFIC")) {
      w.click(ButtonOfLetter(letter));
      EXPECT_TRUE(focused->hasFocus()) << "after " << letter;
    }
  }
  // Not a tab stop either: Tab from the memo goes on to the grid.
  QTest::keyClick(w.memo, Qt::Key_Tab);
  QWidget* focus = QApplication::focusWidget();
  // The focus may land on a child of the grid, such as its editor, so either counts.
  EXPECT_TRUE(focus == w.grid || w.grid->isAncestorOf(focus));
}

// Taking the navigator out of the layout lets resize set its size directly. Width rounds down to a
// multiple of ten, so 245 gives 240 with ten buttons of 24 each; 299 by 30 gives 290 by 30; 100 by
// 10 is raised to 200 by 18.
TEST(Navigator, ButtonsShareTheWidthInTens) {
  NavWindow w(3);
  struct Case {
    QSize asked, got;
  } cases[] = {{{240, 25}, {240, 25}}, {{245, 25}, {240, 25}}, {{299, 30}, {290, 30}}, {{100, 10}, {200, 18}}};
  w.window->layout()->removeWidget(w.navigator);
  for (const Case& c : cases) {
    w.navigator->resize(c.asked);
    EXPECT_EQ(w.navigator->size(), c.got) << c.asked.width();
    const int share = c.got.width() / 10;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(w.button(static_cast<TNavigateBtn>(i))->geometry(), QRect(i * share, 0, share, c.got.height()));
    }
  }
}

// ---- Delete asks first ----

struct DeleteCase {
  const char* name;
  const char* steps;  // before the Delete click, as NavWindow::run takes them
  // Given the message box, it answers it with a key press, a button click or a close.
  std::function<void(QMessageBox*)> answer;
  const char* currentId;
  const char* remaining;  // the IDs left in the file
  TDataSetState state;
};

class NavigatorDelete : public ::testing::TestWithParam<DeleteCase> {};

// ModalAnswer answers the message box the Delete click brings up and records its text; the file,
// state and current ID are then checked against the case.
TEST_P(NavigatorDelete, AsksThenDeletesUnlessCancelled) {
  const DeleteCase& c = GetParam();
  NavWindow w(3);
  w.run(c.steps);
  ModalAnswer dialog(c.answer);
  w.click(TNavigateBtn::nbDelete);
  EXPECT_EQ(dialog.shown, "Delete record?");
  // SQLite's group_concat over the IDs sorted ascending gives a string such as "1,3".
  EXPECT_EQ(w.FileValue("SELECT group_concat(ID) FROM (SELECT ID FROM T ORDER BY ID)"), c.remaining);
  EXPECT_EQ(w.State(), c.state);
  EXPECT_EQ(w.Id(), c.currentId);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// OkDeletes moves to record 2 and removes it, landing on 3. On an untouched append (L then d) OK
// only cancels the blank record, while Escape leaves it inserting with an empty ID. On an
// insertion OK cancels it, and in Edit OK drops the change and deletes record 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigatorDelete,
    ::testing::Values(
        DeleteCase{"OkDeletes", "N", Presses(Qt::Key_Return), "3", "1,3", TDataSetState::dsBrowse},
        DeleteCase{"OkButtonDeletesTheLast", "L", Clicks("OK"), "2", "1,2", TDataSetState::dsBrowse},
        DeleteCase{"CancelKeepsIt", "N", Clicks("Cancel"), "2", "1,2,3", TDataSetState::dsBrowse},
        DeleteCase{"EscKeepsIt", "N", Presses(Qt::Key_Escape), "2", "1,2,3", TDataSetState::dsBrowse},
        DeleteCase{"OkOnAnUntouchedAppendCancelsIt", "Ld", Presses(Qt::Key_Return), "3", "1,2,3",
                   TDataSetState::dsBrowse},
        DeleteCase{"CancelOnAnAppendKeepsInserting", "Ld", Presses(Qt::Key_Escape), "", "1,2,3",
                   TDataSetState::dsInsert},
        DeleteCase{"OkOnAnInsertionCancelsIt", "NI", Presses(Qt::Key_Return), "2", "1,2,3", TDataSetState::dsBrowse},
        DeleteCase{"OkInEditDropsTheChange", "NE", Presses(Qt::Key_Return), "3", "1,3", TDataSetState::dsBrowse}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// Return and OK give true; Cancel, Escape and closing the box give false. Each time the box must
// be a titled question with a close button but no minimise or maximise, OK as default, and centred
// within 2 pixels on the owner's screen.
TEST(ConfirmDialog, IsTheConfirmQuestionCentredOnTheScreen) {
  QWidget owner;
  owner.setGeometry(10, 10, 200, 100);
  owner.show();
  struct Case {
    std::function<void(QMessageBox*)> answer;
    bool result;
  } cases[] = {{Presses(Qt::Key_Return), true},
               {Clicks("OK"), true},
               {Clicks("Cancel"), false},
               {Presses(Qt::Key_Escape), false},
               {[](QMessageBox* box) { box->close(); }, false}};
  for (const Case& c : cases) {
    QMessageBox* seen = nullptr;
    ModalAnswer dialog([&](QMessageBox* box) {
      seen = box;
      EXPECT_EQ(box->windowTitle(), "Confirm");
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      const Qt::WindowFlags flags = box->windowFlags();
      EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
      EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << "a plain dialog";
      ASSERT_NE(box->defaultButton(), nullptr);
      EXPECT_EQ(box->defaultButton()->text(), "OK");
      const QPoint centre = owner.screen()->availableGeometry().center();
      EXPECT_LE((box->frameGeometry().center() - centre).manhattanLength(), 2);
      c.answer(box);
    });
    EXPECT_EQ(controls::ConfirmDelete(&owner), c.result);
    // A non-null box proves the answer lambda ran, so its checks were made.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(dialog.shown, "Delete record?");
  }
}

// ---- Typing in the grid ----

TEST(NavigatorWithGrid, PostTakesTheTextBeingTypedAndCancelRestoresIt) {
  // F2 opens the editor and End puts the caret after "R1", so typing "xy" gives "R1xy": Post
  // writes it to the file and grid, Cancel restores "R1", and the editor keeps the focus in both
  // cases.
  for (bool post : {true, false}) {
    NavWindow w(3);
    w.grid->SetSelectedIndex(grid_testing::kName);
    w.Key(Qt::Key_F2);
    w.Key(Qt::Key_End);
    w.Type("xy");
    ASSERT_TRUE(w.grid->EditorMode());
    EXPECT_EQ(w.enabled(), "..NLID.SCR") << "typing starts an edit";

    w.click(post ? TNavigateBtn::nbPost : TNavigateBtn::nbCancel);
    EXPECT_TRUE(TestApplication::TakeErrors().empty());
    EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), post ? "R1xy" : "R1");
    EXPECT_EQ(w.Text(grid_testing::kName), post ? "R1xy" : "R1");
    EXPECT_EQ(QApplication::focusWidget(), w.Editor()) << "the editor kept the focus";
    EXPECT_EQ(w.enabled(), "FPNLIDE..R");
  }
}

// ---- Prior and Next repeat while held ----

TEST(NavigatorRepeat, HeldNextMovesAt400ThenEvery100AndOnceMoreOnRelease) {
  // Timer ticks never come early, but a busy machine may make one late by a few milliseconds.
  constexpr qint64 kLateBy = 60;
  // Starting at record 1, no move may come before 400 ms; the first comes at 400 ms, each later
  // one at least 100 ms after the previous, and six land within 500 ms of the first plus slack.
  // The ID is therefore 1 plus the repeated moves.
  NavWindow w(20);
  TNavButton* next = w.button(TNavigateBtn::nbNext);
  MoveClock clock(&w.source);
  QTest::mousePress(next, Qt::LeftButton);
  QTest::qWait(370);
  EXPECT_TRUE(clock.moves.empty()) << "nothing before 400 ms";
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.moves.size() >= 6; }, 2000));
  const std::vector<qint64> repeated = clock.moves;
  // The one millisecond below 400 allows for elapsed time counted in whole milliseconds.
  EXPECT_GE(repeated[0], 400 - 1);
  EXPECT_LE(repeated[0], 400 + kLateBy);
  for (size_t k = 1; k < repeated.size(); ++k) {
    EXPECT_GE(repeated[k] - repeated[0], 100 * static_cast<qint64>(k) - 1) << "move " << k;
  }
  EXPECT_LE(repeated[5] - repeated[0], 500 + kLateBy);
  EXPECT_EQ(w.Id(), std::to_string(1 + repeated.size()));

  // The release adds exactly one move as an ordinary click and ends the repeat, so 250 ms later
  // there are still no more moves.
  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_EQ(clock.moves.size(), repeated.size() + 1) << "the release is the ordinary click";
  EXPECT_FALSE(next->IsRepeating());
  QTest::qWait(250);
  EXPECT_EQ(clock.moves.size(), repeated.size() + 1);
}

// From record 20, Prior is held for at least two moves, then the pointer leaves and is released
// off the button so the release adds none; with two moves, for example, the ID is 18.
TEST(NavigatorRepeat, HeldPriorRepeatsToo) {
  NavWindow w(20);
  w.click(TNavigateBtn::nbLast);
  MoveClock clock(&w.source);
  QTest::mousePress(w.button(TNavigateBtn::nbPrior), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.moves.size() >= 2; }, 2000));
  QTest::mouseMove(w.button(TNavigateBtn::nbPrior), QPoint(-5, 5));
  QTest::mouseRelease(w.button(TNavigateBtn::nbPrior), Qt::LeftButton, {}, QPoint(-5, 5));
  EXPECT_EQ(w.Id(), std::to_string(20 - static_cast<int>(clock.moves.size())));
}

// With the pointer off, 650 ms passes the 400 ms delay with no move; back over the button the
// repeat resumes, and a release off it adds nothing.
TEST(NavigatorRepeat, PausesWhileThePointerIsOff) {
  NavWindow w(20);
  TNavButton* next = w.button(TNavigateBtn::nbNext);
  const QPoint outside(next->width() + 5, 5);
  MoveClock clock(&w.source);
  QTest::mousePress(next, Qt::LeftButton);
  QTest::mouseMove(next, outside);
  QTest::qWait(650);
  EXPECT_TRUE(clock.moves.empty());
  QTest::mouseMove(next, next->rect().center());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !clock.moves.empty(); }, 1000)) << "resumes when back over it";
  QTest::mouseMove(next, outside);
  const size_t moved = clock.moves.size();
  QTest::mouseRelease(next, Qt::LeftButton, {}, outside);
  QTest::qWait(150);
  EXPECT_EQ(clock.moves.size(), moved) << "a release off the button adds no move";
}

// The moves at 400 and 500 ms reach record 3 and the one at 600 ms sets EOF, which disables Next;
// the repeat then stops and the button shows raised.
TEST(NavigatorRepeat, StopsByItselfAtEof) {
  NavWindow w(3);
  TNavButton* next = w.button(TNavigateBtn::nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  // Moves at 400 and 500 ms reach the last record; the one at 600 ms finds none and sets EOF.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !next->isEnabled(); }, 1500));
  EXPECT_FALSE(next->IsRepeating());
  EXPECT_FALSE(next->IsDown());
  EXPECT_EQ(w.Id(), "3");
  EXPECT_TRUE(w.table.Eof());
  // A release that reaches the disabled button is ignored, so the flags stay at EOF.
  QTest::mouseRelease(next, Qt::LeftButton);  // reaches a disabled button: ignored
  EXPECT_EQ(w.enabled(), "FP..IDE..R");

  // Nothing is left stuck: after First a plain click moves again.
  w.click(TNavigateBtn::nbFirst);
  w.click(TNavigateBtn::nbNext);
  EXPECT_EQ(w.Id(), "2");
  EXPECT_FALSE(next->IsDown());
}

// A duplicate insertion is pending, so the first move must post it and fails; the repeat stops
// there, and the later release makes no further attempt, leaving the insertion open.
TEST(NavigatorRepeat, AnErrorStopsTheRepeat) {
  NavWindow w(3);
  w.click(TNavigateBtn::nbInsert);
  w.table.FieldByName("ID")->SetEditText("2");  // a duplicate key
  w.table.FieldByName("NAME")->SetEditText("dup");
  TNavButton* next = w.button(TNavigateBtn::nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  // Waiting reads the errors without taking them, so TakeErrors below still counts the single
  // report.
  ASSERT_TRUE(QTest::qWaitFor([] { return !TestApplication::errors().empty(); }, 1500));
  EXPECT_FALSE(next->IsRepeating());
  QTest::qWait(250);
  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1U) << "no further tries, and no click on release";
  EXPECT_EQ(w.table.State(), TDataSetState::dsInsert);
  EXPECT_EQ(w.enabled(), "..NLID.SCR");
}

// A post that fails (a duplicate key) is reported from wherever Qt called the controls: the
// error never passes through Qt's frames to the application's notify.
TEST(ErrorBoundary, AFailedPostIsReportedWhereQtCalledTheControls) {
  // Each action needs a post of the pending duplicate, reached from a grid key, a press, the
  // wheel, or a navigator button; in every case one error is reported, nothing reaches escaped,
  // the insertion stays open and the file keeps three rows.
  const std::vector<std::pair<const char*, std::function<void(NavWindow&)>>> cases = {
      {"grid Down", [](NavWindow& w) { w.Key(Qt::Key_Down); }},
      {"grid press on another row", [](NavWindow& w) { w.ClickCell(2, grid_testing::kName); }},
      {"grid wheel",
       [](NavWindow& w) {
         // A single downward notch of 120 over row 1 of the grid.
         const QPoint at = w.CellCenter(1, 1);
         QWheelEvent down(at, w.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(w.grid->viewport(), &down);
       }},
      {"navigator Post", [](NavWindow& w) { w.click(TNavigateBtn::nbPost); }},
      {"navigator Next", [](NavWindow& w) { w.click(TNavigateBtn::nbNext); }},
  };
  for (const auto& [name, act] : cases) {
    NavWindow w(3);
    w.click(TNavigateBtn::nbInsert);
    w.table.FieldByName("ID")->SetEditText("2");
    w.table.FieldByName("NAME")->SetEditText("dup");
    // Cleared before the action, so only what this action lets through is counted.
    TestApplication::escaped().clear();
    act(w);
    EXPECT_EQ(TestApplication::TakeErrors().size(), 1U) << name;
    EXPECT_TRUE(TestApplication::escaped().empty()) << name;
    EXPECT_EQ(w.State(), TDataSetState::dsInsert) << name;
    EXPECT_EQ(w.FileCount(), "3") << name;
  }
}
