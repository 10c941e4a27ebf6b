// The record navigator on real table files, driven by real mouse events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/controls/confirm_dialog.h"
#include "data/controls/db_navigator.h"
#include "data/exceptions.h"
#include "data/dataset_fixture.h"
#include "support/test_application.h"

using controls::TDBNavigator;
using controls::TNavButton;
using controls::TNavigateBtn;
using data::TDataSetState;
using testing_support::TableFixture;
using testing_support::TestApplication;

namespace {

// The letters that stand for the buttons, left to right; Post is S (save).
constexpr char kLetters[] = "FPNLIDESCR";

TNavigateBtn ButtonOfLetter(char letter) {
  return static_cast<TNavigateBtn>(std::string(kLetters).find(letter));
}

// A window holding a line edit above the navigator, bound to a table T(ID, NAME). A plain link
// asks the dataset to hold ten records, as the window's grid does.
class Bench {
 public:
  explicit Bench(int rows, bool readOnly = false) : fixture(rows) {
    rowsHeld.SetDataSource(&fixture.source());
    rowsHeld.SetBufferCount(10);
    if (readOnly) {
      std::filesystem::permissions(fixture.file(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    }
    auto* layout = new QVBoxLayout(&window);
    edit = new QLineEdit(&window);
    navigator = new TDBNavigator(&window);
    layout->addWidget(edit);
    layout->addWidget(navigator);
    navigator->SetDataSource(&fixture.source());
    window.show();
    fixture.table().Open();
    TestApplication::TakeErrors();
  }

  data::TTable& table() { return fixture.table(); }
  TNavButton* button(TNavigateBtn b) { return navigator->Button(b); }
  std::string id() { return table().FieldByName("ID")->DisplayText(); }
  std::string fileCount() { return fixture.fileValue("SELECT count(*) FROM T"); }

  void click(TNavigateBtn b) { QTest::mouseClick(button(b), Qt::LeftButton); }

  // A letter for every enabled button, a dot for every disabled one.
  std::string enabled() {
    std::string out;
    for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
      out += navigator->Button(static_cast<TNavigateBtn>(i))->isEnabled() ? kLetters[i] : '.';
    }
    return out;
  }

  TableFixture fixture;
  data::TDataLink rowsHeld;
  QWidget window;
  QLineEdit* edit = nullptr;
  TDBNavigator* navigator = nullptr;
};

// Answers the next modal message box with a key once it is up; records what it showed.
struct DialogAnswer {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString defaultText;
  QRect frame;
  bool seen = false;

  explicit DialogAnswer(std::function<void(QMessageBox*)> answer) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, answer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) {
        return;
      }
      poll->deleteLater();
      poll->stop();
      seen = true;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      defaultText = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
      frame = box->frameGeometry();
      answer(box);
    });
    poll->start(5);
  }
};

std::function<void(QMessageBox*)> PressKey(Qt::Key key) {
  return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}
std::function<void(QMessageBox*)> ClickButton(const char* text) {
  return [text](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == QLatin1String(text)) {
        QTest::mouseClick(b, Qt::LeftButton);
      }
    }
  };
}

// Records the time of every move that a client hears, from its construction on.
class MoveClock : public data::TDataLink {
 public:
  explicit MoveClock(data::TDataSource* source) {
    SetDataSource(source);
    clock_.start();
  }
  std::vector<qint64> moves;

 protected:
  void DataSetChanged() override { moves.push_back(clock_.elapsed()); }

 private:
  QElapsedTimer clock_;
};

}  // namespace

// ---- Which buttons are enabled ----

struct EnableCase {
  const char* name;
  int rows;
  bool readOnly;
  // Navigator clicks by letter, and 'a' for an Append (what the grid's Down does).
  const char* steps;
  const char* expected;
};

class NavigatorEnabled : public ::testing::TestWithParam<EnableCase> {};

TEST_P(NavigatorEnabled, FollowsTheDatasetFlags) {
  const EnableCase& c = GetParam();
  Bench bench(c.rows, c.readOnly);
  for (const char* s = c.steps; *s != '\0'; ++s) {
    if (*s == 'a') {
      bench.table().Append();
    } else {
      ASSERT_TRUE(bench.button(ButtonOfLetter(*s))->isEnabled()) << "step " << *s;
      bench.click(ButtonOfLetter(*s));
    }
  }
  EXPECT_EQ(bench.enabled(), c.expected);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigatorEnabled,
    ::testing::Values(
        EnableCase{"AfterOpening", 3, false, "", "..NLIDE..R"},
        EnableCase{"AfterLast", 3, false, "L", "FP..IDE..R"},
        EnableCase{"AfterFirst", 3, false, "NF", "..NLIDE..R"},
        EnableCase{"NextThenPriorKeepsFirstEnabled", 3, false, "NP", "FPNLIDE..R"},
        EnableCase{"PriorOnceMoreOnTheFirst", 3, false, "NPP", "..NLIDE..R"},
        EnableCase{"ArrivingOnTheLastByNext", 3, false, "NN", "FPNLIDE..R"},
        EnableCase{"NextOnTheLast", 3, false, "NNN", "FP..IDE..R"},
        EnableCase{"OneRecord", 1, false, "", "..NLIDE..R"},
        EnableCase{"OneRecordNext", 1, false, "N", "FP..IDE..R"},
        EnableCase{"OneRecordNextPrior", 1, false, "NP", "..NLIDE..R"},
        EnableCase{"OneRecordNextFirst", 1, false, "NF", "..NLIDE..R"},
        EnableCase{"Empty", 0, false, "", "....I.E..R"},
        EnableCase{"EmptyEditInserts", 0, false, "E", "....I..SCR"},
        EnableCase{"EmptyInsert", 0, false, "I", "....I..SCR"},
        EnableCase{"EmptyInsertCancel", 0, false, "IC", "....I.E..R"},
        EnableCase{"EmptyAppend", 0, false, "a", "FP..ID.SCR"},
        EnableCase{"EmptyAppendCancel", 0, false, "aC", "....I.E..R"},
        EnableCase{"ReadOnly", 3, true, "", "..NL......"},
        EnableCase{"ReadOnlyLast", 3, true, "L", "FP........"},
        EnableCase{"RefreshAfterOpening", 3, false, "R", "FPNLIDE..R"},
        EnableCase{"LastEdit", 3, false, "LE", "FP..ID.SCR"},
        EnableCase{"LastEditPost", 3, false, "LES", "FPNLIDE..R"},
        EnableCase{"LastEditCancel", 3, false, "LEC", "FPNLIDE..R"},
        EnableCase{"InsertKeepsTheFlags", 3, false, "I", "..NLID.SCR"},
        EnableCase{"Append", 3, false, "a", "FP..ID.SCR"},
        EnableCase{"AppendCancel", 3, false, "aC", "FPNLIDE..R"}),
    [](const ::testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

TEST(Navigator, AllDisabledWhenDisabledClosedOrUnbound) {
  Bench bench(3);
  bench.click(TNavigateBtn::nbNext);
  bench.navigator->setEnabled(false);
  EXPECT_EQ(bench.enabled(), "..........");
  bench.navigator->setEnabled(true);
  EXPECT_EQ(bench.enabled(), "FPNLIDE..R");

  bench.table().Close();
  EXPECT_EQ(bench.enabled(), "..........");
  bench.table().Open();
  EXPECT_EQ(bench.enabled(), "..NLIDE..R");

  bench.navigator->SetDataSource(nullptr);
  EXPECT_EQ(bench.enabled(), "..........");
  bench.navigator->BtnClick(TNavigateBtn::nbNext);  // no dataset: nothing happens
  EXPECT_EQ(bench.id(), "1");
  bench.navigator->SetDataSource(&bench.fixture.source());
  EXPECT_EQ(bench.enabled(), "..NLIDE..R");
}

TEST(Navigator, ButtonsFollowTheStateAFailedPostLeft) {
  Bench bench(3);
  bench.click(TNavigateBtn::nbInsert);
  bench.table().FieldByName("ID")->SetEditText("2");  // a duplicate key
  bench.click(TNavigateBtn::nbPost);
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1U);
  EXPECT_EQ(bench.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(bench.enabled(), "..NLID.SCR");
  bench.click(TNavigateBtn::nbCancel);
  EXPECT_EQ(bench.enabled(), "FPNLIDE..R");
  EXPECT_EQ(bench.fileCount(), "3");
}

// ---- Clicks ----

TEST(Navigator, ReleaseOffTheButtonDoesNothing) {
  Bench bench(3);
  TNavButton* next = bench.button(TNavigateBtn::nbNext);
  const QPoint inside = next->rect().center();
  const QPoint outside(next->width() + 5, inside.y());

  QTest::mousePress(next, Qt::LeftButton, {}, inside);
  EXPECT_TRUE(next->IsDown());
  QTest::mouseMove(next, outside);
  EXPECT_FALSE(next->IsDown()) << "shown raised while the pointer is off";
  QTest::mouseRelease(next, Qt::LeftButton, {}, outside);
  EXPECT_EQ(bench.id(), "1");

  // Off and back on again: the release there clicks.
  QTest::mousePress(next, Qt::LeftButton, {}, inside);
  QTest::mouseMove(next, outside);
  QTest::mouseMove(next, inside);
  EXPECT_TRUE(next->IsDown());
  QTest::mouseRelease(next, Qt::LeftButton, {}, inside);
  EXPECT_EQ(bench.id(), "2");
  EXPECT_FALSE(next->IsDown());

  // Only the left button clicks.
  QTest::mouseClick(next, Qt::RightButton);
  EXPECT_EQ(bench.id(), "2");
}

TEST(Navigator, ClicksNeverTakeTheFocus) {
  Bench bench(3);
  bench.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bench.window));
  bench.edit->setFocus();
  ASSERT_TRUE(bench.edit->hasFocus());
  for (char letter : std::string("NLFIC")) {
    bench.click(ButtonOfLetter(letter));
    EXPECT_TRUE(bench.edit->hasFocus()) << "after " << letter;
  }
  // Not a tab stop either: Tab from the edit does not land on the navigator.
  QTest::keyClick(bench.edit, Qt::Key_Tab);
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus == nullptr || (focus != bench.navigator && !bench.navigator->isAncestorOf(focus)));
}

TEST(Navigator, ButtonsShareTheWidthInTens) {
  Bench bench(3);
  struct Case {
    QSize asked, got;
  } cases[] = {{{240, 25}, {240, 25}}, {{245, 25}, {240, 25}}, {{299, 30}, {290, 30}}, {{100, 10}, {200, 18}}};
  bench.window.layout()->removeWidget(bench.navigator);
  for (const Case& c : cases) {
    bench.navigator->resize(c.asked);
    EXPECT_EQ(bench.navigator->size(), c.got) << c.asked.width();
    const int share = c.got.width() / 10;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(bench.button(static_cast<TNavigateBtn>(i))->geometry(), QRect(i * share, 0, share, c.got.height()));
    }
  }
}

// ---- Delete asks first ----

struct DeleteCase {
  const char* name;
  const char* steps;  // as in EnableCase, before the Delete click
  std::function<void(QMessageBox*)> answer;
  const char* fileCount;  // rows in the file afterwards
  const char* currentId;
  const char* remaining;  // the IDs left in the file
};

class NavigatorDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(NavigatorDelete, AsksThenDeletesUnlessCancelled) {
  const DeleteCase& c = GetParam();
  Bench bench(3);
  for (const char* s = c.steps; *s != '\0'; ++s) {
    if (*s == 'a') {
      bench.table().Append();
    } else {
      bench.click(ButtonOfLetter(*s));
    }
  }
  DialogAnswer dialog(c.answer);
  bench.click(TNavigateBtn::nbDelete);
  EXPECT_TRUE(dialog.seen);
  EXPECT_EQ(dialog.text, "Delete record?");
  EXPECT_EQ(bench.fileCount(), c.fileCount);
  EXPECT_EQ(bench.fixture.fileValue("SELECT group_concat(ID) FROM (SELECT ID FROM T ORDER BY ID)"), c.remaining);
  EXPECT_EQ(bench.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(bench.id(), c.currentId);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigatorDelete,
    ::testing::Values(DeleteCase{"OkDeletes", "N", PressKey(Qt::Key_Return), "2", "3", "1,3"},
                      DeleteCase{"OkButtonDeletesTheLast", "L", ClickButton("OK"), "2", "2", "1,2"},
                      DeleteCase{"CancelKeepsIt", "N", ClickButton("Cancel"), "3", "2", "1,2,3"},
                      DeleteCase{"EscKeepsIt", "N", PressKey(Qt::Key_Escape), "3", "2", "1,2,3"},
                      DeleteCase{"OkOnAnUntouchedAppendCancelsIt", "a", PressKey(Qt::Key_Return), "3", "3",
                                 "1,2,3"},
                      DeleteCase{"OkOnAnInsertionCancelsIt", "NI", PressKey(Qt::Key_Return), "3", "2", "1,2,3"}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST(Navigator, CancelInTheDialogKeepsAnInsertionGoing) {
  Bench bench(3);
  bench.table().Append();
  DialogAnswer dialog(PressKey(Qt::Key_Escape));
  bench.click(TNavigateBtn::nbDelete);
  EXPECT_TRUE(dialog.seen);
  EXPECT_EQ(bench.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(bench.enabled(), "FP..ID.SCR");
}

TEST(ConfirmDialog, IsTheConfirmQuestionCentredOnTheScreen) {
  QWidget owner;
  owner.setGeometry(10, 10, 200, 100);
  owner.show();
  struct Case {
    std::function<void(QMessageBox*)> answer;
    bool result;
  } cases[] = {{PressKey(Qt::Key_Return), true},
               {ClickButton("OK"), true},
               {ClickButton("Cancel"), false},
               {PressKey(Qt::Key_Escape), false},
               {[](QMessageBox* box) { box->close(); }, false}};
  for (const Case& c : cases) {
    DialogAnswer dialog(c.answer);
    EXPECT_EQ(controls::ConfirmDelete(&owner), c.result);
    ASSERT_TRUE(dialog.seen);
    EXPECT_EQ(dialog.title, "Confirm");
    EXPECT_EQ(dialog.text, "Delete record?");
    EXPECT_EQ(dialog.icon, QMessageBox::Question);
    EXPECT_EQ(dialog.defaultText, "OK");
    const QPoint centre = owner.screen()->availableGeometry().center();
    EXPECT_LE((dialog.frame.center() - centre).manhattanLength(), 2);
  }
}

// ---- Prior and Next repeat while held ----

namespace {

// True when every move came no earlier than the repeat timing allows: 400 ms after the press,
// then 100 ms apart, and no more of them than fit into the time held.
::testing::AssertionResult FollowsRepeatTiming(const std::vector<qint64>& moves, qint64 heldMs) {
  for (size_t k = 0; k < moves.size(); ++k) {
    const qint64 earliest = TNavButton::kRepeatDelayMs + TNavButton::kRepeatIntervalMs * static_cast<qint64>(k);
    if (moves[k] < earliest - 1) {
      return ::testing::AssertionFailure() << "move " << k << " at " << moves[k] << " ms, before " << earliest;
    }
  }
  const qint64 fit = heldMs < TNavButton::kRepeatDelayMs
                         ? 0
                         : 1 + (heldMs - TNavButton::kRepeatDelayMs) / TNavButton::kRepeatIntervalMs;
  if (static_cast<qint64>(moves.size()) > fit) {
    return ::testing::AssertionFailure() << moves.size() << " moves in " << heldMs << " ms";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(NavigatorRepeat, HeldNextMovesAt400ThenEvery100AndOnceMoreOnRelease) {
  Bench bench(20);
  TNavButton* next = bench.button(TNavigateBtn::nbNext);
  MoveClock clock(&bench.fixture.source());
  QElapsedTimer held;
  held.start();
  QTest::mousePress(next, Qt::LeftButton);
  QTest::qWait(370);
  EXPECT_TRUE(clock.moves.empty()) << "nothing before 400 ms";
  QTest::qWait(400 + 3 * 100 + 50 - 370);
  std::vector<qint64> repeated = clock.moves;
  EXPECT_TRUE(FollowsRepeatTiming(repeated, held.elapsed()));
  EXPECT_GE(repeated.size(), 2U);
  EXPECT_EQ(bench.id(), std::to_string(1 + repeated.size()));

  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_EQ(clock.moves.size(), repeated.size() + 1) << "the release is the ordinary click";
  EXPECT_FALSE(next->IsRepeating());
  QTest::qWait(250);
  EXPECT_EQ(clock.moves.size(), repeated.size() + 1);
}

TEST(NavigatorRepeat, HeldPriorRepeatsToo) {
  Bench bench(20);
  bench.click(TNavigateBtn::nbLast);
  MoveClock clock(&bench.fixture.source());
  QTest::mousePress(bench.button(TNavigateBtn::nbPrior), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.moves.size() >= 2; }, 2000));
  QTest::mouseMove(bench.button(TNavigateBtn::nbPrior), QPoint(-5, 5));
  QTest::mouseRelease(bench.button(TNavigateBtn::nbPrior), Qt::LeftButton, {}, QPoint(-5, 5));
  EXPECT_EQ(bench.id(), std::to_string(20 - static_cast<int>(clock.moves.size())));
}

TEST(NavigatorRepeat, PausesWhileThePointerIsOff) {
  Bench bench(20);
  TNavButton* next = bench.button(TNavigateBtn::nbNext);
  const QPoint outside(next->width() + 5, 5);
  MoveClock clock(&bench.fixture.source());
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

TEST(NavigatorRepeat, StopsByItselfAtEof) {
  Bench bench(3);
  TNavButton* next = bench.button(TNavigateBtn::nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  // Moves at 400 and 500 ms reach the last record; the one at 600 ms finds none and sets EOF.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !next->isEnabled(); }, 1500));
  EXPECT_FALSE(next->IsRepeating());
  EXPECT_FALSE(next->IsDown());
  EXPECT_EQ(bench.id(), "3");
  EXPECT_TRUE(bench.table().Eof());
  QTest::mouseRelease(next, Qt::LeftButton);  // reaches a disabled button: ignored
  EXPECT_EQ(bench.enabled(), "FP..IDE..R");

  // Nothing is left stuck: after First a plain click moves again.
  bench.click(TNavigateBtn::nbFirst);
  bench.click(TNavigateBtn::nbNext);
  EXPECT_EQ(bench.id(), "2");
  EXPECT_FALSE(next->IsDown());
}

TEST(NavigatorRepeat, AnErrorStopsTheRepeat) {
  Bench bench(3);
  bench.click(TNavigateBtn::nbInsert);
  bench.table().FieldByName("ID")->SetEditText("2");  // a duplicate key
  TNavButton* next = bench.button(TNavigateBtn::nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return !TestApplication::errors().empty(); }, 1500));
  EXPECT_FALSE(next->IsRepeating());
  QTest::qWait(250);
  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1U) << "no further tries, and no click on release";
  EXPECT_EQ(bench.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(bench.enabled(), "..NLID.SCR");
}
