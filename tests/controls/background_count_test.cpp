// The count that arrives from the idle-time pass changes nothing on the screen by itself: an
// edit, its open editor and a held navigator button go on; the grid takes the numbered scroll
// bar at the table's next notification.
#include <QScrollBar>
#include <QTest>

#include "data/controls/db_navigator.h"
#include "data/controls/idle_work.h"
#include "data/controls/nav_button.h"
#include "grid_fixture.h"
#include "scroll_bar_input.h"

using controls::TNavigateBtn;
using core::TDataSetState;
using grid_testing::GridWindow;

namespace {

constexpr int kRows = 30000;  // a few slices of the pass

// A grid and navigator window whose table is not counted yet, with the idle work running.
class UncountedWindow : public GridWindow {
 public:
  UncountedWindow() : GridWindow(kRows) {
    navigator = new controls::TDBNavigator(window.get());
    window->layout()->addWidget(navigator);
    navigator->SetDataSource(&source);
    // Another program's change: the refresh counts again, in the background.
    testing_support::ExecSql(file(), "UPDATE T SET QTY = QTY + 1 WHERE ID = 5");
    table.Refresh();
    idle.Add(&table);
    QTest::qWait(0);
  }
  ~UncountedWindow() { idle.Remove(&table); }

  bool FiveStepBar() const {
    return grid->verticalScrollBar()->minimum() == 0 && grid->verticalScrollBar()->maximum() == 4;
  }
  void WaitForTheCount() {
    idle.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !idle.WorkRemains(); }, 20000));
  }

  controls::TDBNavigator* navigator = nullptr;
  controls::TIdleWork idle;
};

}  // namespace

TEST(BackgroundCount, AnEditAndItsOpenEditorGoOnWhenTheCountArrives) {
  UncountedWindow w;
  ASSERT_FALSE(w.table.IsSequenced());
  ASSERT_TRUE(w.FiveStepBar());
  w.grid->SetSelectedIndex(grid_testing::kName);
  w.Key(Qt::Key_F2);
  w.Key(Qt::Key_End);
  w.Type("xy");
  ASSERT_EQ(w.State(), TDataSetState::dsEdit);

  w.WaitForTheCount();
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.Editor()->text(), QStringLiteral("R1xy"));
  EXPECT_EQ(QApplication::focusWidget(), w.Editor());
  EXPECT_TRUE(w.FiveStepBar()) << "no notification of its own";
  w.Type("z");
  EXPECT_EQ(w.Editor()->text(), QStringLiteral("R1xyz"));

  w.Key(Qt::Key_Down);  // posts and moves: the table's next notifications
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "R1xyz");
  EXPECT_TRUE(w.table.IsSequenced());
  EXPECT_EQ(w.grid->verticalScrollBar()->minimum(), 1);
  EXPECT_EQ(w.grid->verticalScrollBar()->maximum(), kRows);
  EXPECT_EQ(w.table.RecNo(), 2);
  EXPECT_EQ(w.grid->verticalScrollBar()->value(), 2);
  EXPECT_TRUE(testing_support::TestApplication::TakeErrors().empty());
}

TEST(BackgroundCount, AHeldNextRepeatsOnWhileTheCountArrives) {
  UncountedWindow w;
  controls::TNavButton* next = w.navigator->Button(TNavigateBtn::nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Id() != "1"; }, 3000)) << "the repeat began";
  w.WaitForTheCount();
  const int before = std::stoi(w.Id());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::stoi(w.Id()) >= before + 2; }, 3000)) << "and goes on";
  EXPECT_TRUE(next->IsRepeating());
  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_TRUE(w.table.IsSequenced()) << "taken up at a move of the repeat";
  EXPECT_EQ(w.table.RecNo(), std::stoll(w.Id()));
  EXPECT_EQ(w.grid->verticalScrollBar()->value(), std::stoi(w.Id()));
  EXPECT_TRUE(testing_support::TestApplication::TakeErrors().empty());
}

TEST(BackgroundCount, AThumbDragEndsInTheFormItBeganIn) {
  UncountedWindow w;
  QScrollBar* bar = w.grid->verticalScrollBar();
  ASSERT_TRUE(w.FiveStepBar());
  // Dragged to the five-step bar's end; the count arrives before the release.
  grid_testing::DragThumbTo(bar, 4, [&] {
    w.WaitForTheCount();
    EXPECT_TRUE(w.FiveStepBar());
  });
  EXPECT_EQ(w.Id(), std::to_string(kRows)) << "the last record, not record number 4";
  EXPECT_TRUE(w.table.IsSequenced()) << "numbered from the release's move on";
  EXPECT_EQ(bar->maximum(), kRows);
  EXPECT_EQ(bar->value(), kRows);
  EXPECT_TRUE(testing_support::TestApplication::TakeErrors().empty());
}
