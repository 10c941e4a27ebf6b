// The arithmetic of a dragged column title, over a real geometry and without a window.
#include "data/controls/column_drag.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <vector>

using controls::TColumnDrag;
using controls::TDragEnd;
using controls::TDragKind;
using controls::TGridColumn;
using controls::TGridGeometry;

namespace {

constexpr int kStartDistance = 10;

// Five 100-pixel columns in a 300-pixel viewport, leftmost column 1: columns 1 and 2 whole,
// column 3 in part; the indicator takes 12 pixels.
class ColumnDrag : public ::testing::Test {
 protected:
  ColumnDrag() {
    std::vector<TGridColumn> columns(5, TGridColumn{nullptr, 100});
    geometry.Update(controls::DefaultGridOptions(), QFontMetrics(QFont()), columns, 1, QSize(300, 200));
  }
  controls::TGridHit Title(int x) const { return geometry.HitTest(QPoint(x, 5), 1); }

  TGridGeometry geometry;
  TColumnDrag drag{[] {}};
};

TEST_F(ColumnDrag, ABorderResizesToAtLeastOnePixel) {
  const int border = geometry.ColumnX(2) - 1;
  drag.Press(Title(border), QPoint(border, 5), 100);
  ASSERT_EQ(drag.Kind(), TDragKind::Resizing);
  EXPECT_EQ(drag.Column(), 1);
  EXPECT_EQ(drag.MoveTo(QPoint(border + 30, 5), geometry, kStartDistance), 130);
  EXPECT_EQ(drag.MoveTo(QPoint(border - 500, 5), geometry, kStartDistance), 1);
  EXPECT_EQ(drag.Finish().result, TDragEnd::TResult::Resized);
  EXPECT_EQ(drag.Kind(), TDragKind::None);

  // Back to where it started: no change to write.
  drag.Press(Title(border), QPoint(border, 5), 100);
  drag.MoveTo(QPoint(border + 30, 5), geometry, kStartDistance);
  drag.MoveTo(QPoint(border, 5), geometry, kStartDistance);
  EXPECT_EQ(drag.Finish().result, TDragEnd::TResult::Nothing);
}

TEST_F(ColumnDrag, AMoveStartsPastTheDragDistanceAndTargetsTheColumnUnderThePointer) {
  const int x = geometry.ColumnX(1) + 50;
  drag.Press(Title(x), QPoint(x, 5), 0);
  EXPECT_FALSE(drag.MoveTo(QPoint(x + kStartDistance - 1, 5), geometry, kStartDistance).has_value());
  EXPECT_EQ(drag.Kind(), TDragKind::PendingMove);
  EXPECT_EQ(drag.MarkerTarget(), -1);

  drag.MoveTo(QPoint(geometry.ColumnX(2) + 50, 5), geometry, kStartDistance);
  EXPECT_EQ(drag.Kind(), TDragKind::Moving);
  EXPECT_EQ(drag.MarkerTarget(), 2);
  EXPECT_FALSE(drag.AutoScrolling());

  // Past the edges: the first or last column shown, and the timer runs towards that side.
  drag.MoveTo(QPoint(3, 5), geometry, kStartDistance);
  EXPECT_EQ(drag.Target(), 1);
  EXPECT_EQ(drag.MarkerTarget(), -1);  // its own place
  EXPECT_EQ(drag.AutoScrollStep(geometry), -1);
  EXPECT_TRUE(drag.AutoScrolling());
  drag.MoveTo(QPoint(400, 5), geometry, kStartDistance);
  EXPECT_EQ(drag.Target(), 3);
  EXPECT_EQ(drag.AutoScrollStep(geometry), 1);
  drag.MoveTo(QPoint(geometry.ColumnX(2) + 50, 5), geometry, kStartDistance);
  EXPECT_FALSE(drag.AutoScrolling());

  const TDragEnd end = drag.Finish();
  EXPECT_EQ(end.result, TDragEnd::TResult::Moved);
  EXPECT_EQ(end.column, 1);
  EXPECT_EQ(end.target, 2);
}

TEST_F(ColumnDrag, APressReleasedInPlaceMovesNothing) {
  const int x = geometry.ColumnX(1) + 50;
  drag.Press(Title(x), QPoint(x, 5), 0);
  drag.MoveTo(QPoint(x + 3, 5), geometry, kStartDistance);
  EXPECT_EQ(drag.Finish().result, TDragEnd::TResult::Nothing);
}

}  // namespace
