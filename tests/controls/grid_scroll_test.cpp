// The grid's vertical scroll bar in its two forms: over record numbers when the dataset numbers
// its records, else five positions. Real mouse events on the bar.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include "data/query.h"
#include "grid_fixture.h"

using data::TDataSetState;
using grid_testing::GridWindow;
using testing_support::TestApplication;

namespace {

QStyleOptionSlider BarOption(QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) {
    option.state |= QStyle::State_Horizontal;
  }
  return option;
}

QRect PartOf(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider option = BarOption(bar);
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

void ClickPart(QScrollBar* bar, QStyle::SubControl part) {
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, PartOf(bar, part).center());
}

// Presses the thumb, drags it to where the value would sit, and calls back before releasing.
void DragThumbTo(QScrollBar* bar, int value, const std::function<void()>& beforeRelease = {}) {
  const QRect groove = PartOf(bar, QStyle::SC_ScrollBarGroove);
  const QRect handle = PartOf(bar, QStyle::SC_ScrollBarSlider);
  const int span = groove.height() - handle.height();
  const int y = groove.top() + QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), value, span) +
                handle.height() / 2;
  const QPoint from = handle.center();
  const QPoint to(from.x(), y);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 4; ++i) {
    QTest::mouseMove(bar, from + (to - from) * i / 4);
  }
  if (beforeRelease) {
    beforeRelease();
  }
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
}

TEST(GridScrollBar, RangesOverTheRecordNumbers) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  const int rows = w.grid->VisibleRowCount();
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->pageStep(), rows);
  EXPECT_EQ(bar->value(), 1);

  ClickPart(bar, QStyle::SC_ScrollBarAddLine);  // just below the bottommost row
  EXPECT_EQ(w.Id(), std::to_string(rows + 1));
  EXPECT_EQ(bar->value(), rows + 1);
  ClickPart(bar, QStyle::SC_ScrollBarSubLine);  // just above the topmost row
  EXPECT_EQ(w.Id(), "1");
  ClickPart(bar, QStyle::SC_ScrollBarAddPage);
  EXPECT_EQ(w.Id(), std::to_string(rows + 1));
  ClickPart(bar, QStyle::SC_ScrollBarSubPage);
  EXPECT_EQ(w.Id(), "1");
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(w.Id(), "100");
  EXPECT_EQ(bar->value(), 100);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(w.Id(), "1");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridScrollBar, TheThumbMovesNothingUntilReleased) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  int released = 0;
  DragThumbTo(bar, 60, [&] {
    EXPECT_EQ(w.Id(), "1");
    released = bar->sliderPosition();
  });
  ASSERT_GT(released, 40);
  EXPECT_EQ(w.Id(), std::to_string(released));
  EXPECT_EQ(bar->value(), released);
  // The record jumped to sits in the middle of the rows shown.
  EXPECT_EQ(w.grid->CurrentRow(), w.grid->VisibleRowCount() / 2);
  DragThumbTo(bar, 100);
  EXPECT_EQ(w.Id(), "100");
}

TEST(GridScrollBar, StaysInPlaceWhileARecordIsInserted) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  for (int i = 0; i < 5; ++i) {
    w.Key(Qt::Key_Down);
  }
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(bar->value(), 6);
  w.Key(Qt::Key_Up);  // cancels the insertion? no: it is not at EOF, so a move off it
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(bar->value(), std::stoi(w.Id()));
}

// The grid on a query, whose rows are not numbered.
class QueryGrid {
 public:
  explicit QueryGrid(int rows) : w(rows) {
    query.SetDatabaseName("TESTDB");
    query.SetSQL("SELECT * FROM T");
    query.Open();
    w.source.SetDataSet(&query);
    w.grid->setFocus();
  }
  ~QueryGrid() { w.source.SetDataSet(nullptr); }
  std::string Id() const { return query.FieldByName("ID")->DisplayText(); }
  GridWindow w;
  data::TQuery query{"Query1"};
};

TEST(GridScrollBar, HasFivePositionsWhenRecordsAreNotNumbered) {
  QueryGrid q(100);
  QScrollBar* bar = q.w.grid->verticalScrollBar();
  const int rows = q.w.grid->VisibleRowCount();
  ASSERT_FALSE(q.query.IsSequenced());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 0);  // BOF after opening
  q.w.Key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 2);
  q.w.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 4);

  DragThumbTo(bar, 0, [&] { EXPECT_EQ(q.Id(), "100"); });
  EXPECT_EQ(q.Id(), "1");
  EXPECT_EQ(bar->value(), 0);
  DragThumbTo(bar, 3);  // forward a page
  EXPECT_EQ(q.Id(), std::to_string(1 + rows));
  EXPECT_EQ(bar->value(), 2);
  DragThumbTo(bar, 1);  // back a page
  EXPECT_EQ(q.Id(), "1");
  DragThumbTo(bar, 4);
  EXPECT_EQ(q.Id(), "100");
  EXPECT_EQ(bar->value(), 4);
  ClickPart(bar, QStyle::SC_ScrollBarSubPage);
  EXPECT_EQ(q.Id(), std::to_string(100 - rows));
  ClickPart(bar, QStyle::SC_ScrollBarAddLine);
  EXPECT_TRUE(q.query.Eof());
  EXPECT_EQ(bar->value(), 4);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridScrollBar, TheWheelMovesARecordPerNotch) {
  GridWindow w(20);
  const QPoint at = w.CellCenter(1, 1);
  QWheelEvent down(at, w.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.grid->viewport(), &down);
  EXPECT_EQ(w.Id(), "3");
}

}  // namespace
