// Query1 in the real window: how often the grid and the navigator make it run, and that it
// hears every change of Table1 before they do.
#include <QApplication>
#include <QTest>

#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/controls/nav_button.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "form_fixture.h"
#include "modal_box_watcher.h"

namespace {

using app_testing::ModalBoxWatcher;
using controls::TNavigateBtn;

// Each test starts from the window that ShowForm brings up, and counts how often Query1's
// statement runs by reading its Executions counter around one action at a time.
class QueryInWindowTest : public app_testing::FormTest {
 protected:
  // Runs an action and answers how many times it ran the query's statement.
  std::uint64_t Runs(const std::function<void()>& action) {
    // The counter is read before and after the action, so the answer counts only that action's
    // runs: 5 before and 7 after gives 2.
    const std::uint64_t before = form_->Query1->Executions();
    action();
    return form_->Query1->Executions() - before;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Keys go to whatever widget has the focus at that moment, which after typing in the grid may
    // be its editor rather than the grid itself.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  void Type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // The click goes to the navigator's button widget, so a disabled button takes it without acting,
  // which the Next check at EOF relies on.
  void Click(TNavigateBtn button) { QTest::mouseClick(form_->DBNavigator1->Button(button), Qt::LeftButton); }
};

TEST_F(QueryInWindowTest, RunsOncePerChangeOfTheTableAndNotForFieldValues) {
  app::TForm1& form = ShowForm();
  // The grid must hold the focus, or the keys below would reach another widget.
  ASSERT_EQ(QApplication::focusWidget(), form.DBGrid1);
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Down); }), 1u) << "a move in browse state";
  EXPECT_EQ(Runs([&] { Click(TNavigateBtn::nbNext); }), 1u);
  // Typing now edits NAME; the Down and Next above left Table1 on the third record, which is why
  // the check below reads ID 3.
  form.DBGrid1->SetSelectedIndex(1);  // NAME
  EXPECT_EQ(Runs([&] { Type("x"); }), 1u) << "the first changing key puts Table1 into edit state";
  EXPECT_EQ(Runs([&] { Type("yz"); }), 0u) << "further typing";
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Return); }), 0u) << "writing the text into its field";
  // The post re-runs the query once and the move once more.
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Down); }), 2u) << "the post, then the move";
  EXPECT_EQ(testing_support::QueryText(alias_ / "Almazi.db", "SELECT NAME FROM ALMAZI WHERE ID=3"), "xyz");
  EXPECT_EQ(Runs([&] { Type("7"); }), 1u);
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Escape); }), 0u) << "the text goes back to the field's value";
  // The first Escape only reverts the editor's text; the second leaves edit state, which is a
  // change of Table1 and so a run.
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Escape); }), 1u) << "the edit is cancelled";
  EXPECT_EQ(Runs([&] { Key(Qt::Key_End, Qt::ControlModifier); }), 1u);
  EXPECT_EQ(Runs([&] { Click(TNavigateBtn::nbNext); }), 0u) << "Next is disabled at EOF";
  EXPECT_EQ(Runs([&] { Click(TNavigateBtn::nbRefresh); }), 1u);
  EXPECT_EQ(Runs([&] { QTest::mouseClick(form.Button1, Qt::LeftButton); }), 0u);
  EXPECT_EQ(Runs([&] { QTest::mouseClick(form.Button2, Qt::LeftButton); }), 0u);
}

// The mouse moves in four steps along the line from the first title to the third, the last one
// landing on the third title's centre.
TEST_F(QueryInWindowTest, ADraggedColumnRunsItOnce) {
  app::TForm1& form = ShowForm();
  QWidget* viewport = form.DBGrid1->viewport();
  const QPoint from = form.DBGrid1->TitleRect(0).center();
  const QPoint to = form.DBGrid1->TitleRect(2).center();
  const auto runs = Runs([&] {
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
      QTest::mouseMove(viewport, from + (to - from) * i / 4);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
  });
  // ID is no longer the first field, so the drag reordered Table1's fields; only then does the
  // single run below count.
  ASSERT_NE(form.Table1->Fields(0)->FieldName(), "ID") << "the column moved";
  EXPECT_EQ(runs, 1u);
}

// The query hears a change first: when its re-run fails, the navigator never hears of the move.
TEST_F(QueryInWindowTest, AFailedRerunEndsTheBroadcastBeforeTheNavigatorAndLeavesTheQueryClosed) {
  app::TForm1& form = ShowForm();
  controls::TNavButton* first = form.DBNavigator1->Button(TNavigateBtn::nbFirst);
  // First is disabled at the start, so its later state shows whether the navigator heard of a
  // move.
  ASSERT_FALSE(first->isEnabled());
  // Another program renames the column the query selects on; the rows Table1 holds stay valid.
  testing_support::ExecSql(alias_ / "Almazi.db", R"(ALTER TABLE "ALMAZI" RENAME COLUMN "YEAR_1" TO "Y")");
  ModalBoxWatcher boxes;
  Key(Qt::Key_Down);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_TRUE(boxes.Seen()[0].text.contains("YEAR_1")) << boxes.Seen()[0].text.toStdString();
  EXPECT_EQ(form.Table1->FieldByName("ID")->DisplayText(), "2") << "the move stands";
  EXPECT_FALSE(form.Table1->Bof());
  EXPECT_FALSE(first->isEnabled()) << "the navigator did not hear of the move";
  EXPECT_FALSE(form.Query1->Active());
  QTest::qWait(20);
  // With the query closed the move reaches the navigator, which enables First, and no second box
  // comes.
  EXPECT_EQ(Runs([&] { Key(Qt::Key_Down); }), 0u) << "a closed query is not re-run";
  EXPECT_TRUE(first->isEnabled()) << "the navigator follows again";
  EXPECT_EQ(boxes.Seen().size(), 1u);
}

}  // namespace
