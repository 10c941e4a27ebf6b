// The grid's mouse: presses on cells, the indicator and titles, and dragging titles to move and
// resize columns. Real mouse events on real table files.
#include <gtest/gtest.h>

#include "data/controls/grid_columns.h"
#include "data/core/field.h"
#include "data/core/query.h"
#include "grid_fixture.h"

using controls::TGridOption;
using core::TDataSetState;
using grid_testing::GridWindow;
using testing_support::TestApplication;
namespace g = grid_testing;

namespace {

// A press from the first cell of the first record: where, with which button, and the result.
struct PressCase {
  const char* name;
  Qt::MouseButton button;
  // Grid row, counted from 0. Because the run starts at the first record, row 3 is expected to be
  // ID "4".
  int row;
  int column;  // -1: the indicator
  bool doubleClick;
  const char* id;
  int selected;
  bool editorOpen;
};

class GridPress : public ::testing::TestWithParam<PressCase> {};

// The memo takes the focus first, so the press itself must give the focus to the grid or to its
// editor. The point is the centre of the indicator cell or of the data cell.
TEST_P(GridPress, MovesByTheRowDifference) {
  const PressCase& c = GetParam();
  GridWindow w(20);
  w.memo->setFocus();
  const QPoint at = c.column < 0 ? w.grid->IndicatorRect(c.row).center() : w.CellCenter(c.row, c.column);
  if (c.doubleClick) {
    // What the platform delivers: press, release, press, double click, release.
    QWidget* vp = w.grid->viewport();
    QTest::mouseClick(vp, c.button, Qt::NoModifier, at);
    QTest::mousePress(vp, c.button, Qt::NoModifier, at);
    QTest::mouseDClick(vp, c.button, Qt::NoModifier, at);
    QTest::mouseRelease(vp, c.button, Qt::NoModifier, at);
  } else {
    w.Press(at, c.button);
  }
  // Either widget may hold the focus, because a press that opens the editor can give the focus to
  // the editor.
  EXPECT_TRUE(w.grid->hasFocus() || w.Editor()->hasFocus());
  EXPECT_EQ(w.Id(), c.id);
  EXPECT_EQ(w.grid->SelectedIndex(), c.selected);
  EXPECT_EQ(w.grid->EditorMode(), c.editorOpen);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
}

// The right button moves the record and column but opens no editor. A left press on the cell that
// is already current opens the editor. In a double click, the first press moves to the cell and
// the second press, now on the current cell, opens the editor.
INSTANTIATE_TEST_SUITE_P(
    Presses, GridPress,
    ::testing::Values(PressCase{"LeftOnACell", Qt::LeftButton, 3, g::kQty, false, "4", g::kQty, false},
                      PressCase{"RightOnACell", Qt::RightButton, 2, g::kPrice, false, "3", g::kPrice, false},
                      PressCase{"OnTheIndicator", Qt::LeftButton, 5, -1, false, "6", g::kId, false},
                      PressCase{"LeftOnTheCurrentCellOpensTheEditor", Qt::LeftButton, 0, g::kId, false, "1", g::kId,
                                true},
                      PressCase{"RightOnTheCurrentCellDoesNot", Qt::RightButton, 0, g::kId, false, "1", g::kId, false},
                      PressCase{"DoubleClickIsTwoPresses", Qt::LeftButton, 2, g::kName, true, "3", g::kName, true}),
    [](const auto& info) { return std::string(info.param.name); });

// "Pen" is typed into NAME. A press on the row after the last record closes the editor but keeps
// the text pending, so the field still shows "R1".
TEST(GridMouse, APressOutsideTheCellsKeepsTheTextPending) {
  GridWindow w(3);
  w.grid->SetSelectedIndex(g::kName);
  w.Type("Pen");
  // The point is in the NAME column's x, on row 3, where no record is.
  const QPoint below(w.CellCenter(0, g::kName).x(), w.grid->CellRect(3, 0).center().y());
  w.Press(below);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_TRUE(w.grid->EditorChanged());
  EXPECT_EQ(w.Id(), "1");
  EXPECT_EQ(w.Text(g::kName), "R1");
  w.Key(Qt::Key_Down);  // the move collects the pending text and posts it
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=1"), "Pen");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Each press target gets a fresh window. A press on a cell, a title or the corner writes the typed
// text into the field. The record stays in edit state, unposted, and only the cell press changes
// the column.
TEST(GridMouse, APressOnACellATitleOrTheCornerWritesThePendingTextFirst) {
  enum class Where { Cell, Title, Corner };
  for (Where where : {Where::Cell, Where::Title, Where::Corner}) {
    GridWindow w(5);
    w.grid->SetSelectedIndex(g::kName);
    w.Type("Ink");
    // The corner is where the indicator column crosses the title row.
    const QPoint corner(w.grid->IndicatorRect(0).center().x(), w.grid->TitleRect(0).center().y());
    w.Press(where == Where::Cell    ? w.CellCenter(0, g::kQty)
            : where == Where::Title ? w.grid->TitleRect(g::kQty).center()
                                    : corner);
    EXPECT_FALSE(w.grid->EditorMode());
    EXPECT_FALSE(w.grid->EditorChanged());
    EXPECT_EQ(w.Text(g::kName), "Ink") << static_cast<int>(where);
    EXPECT_EQ(w.State(), TDataSetState::dsEdit);
    EXPECT_EQ(w.grid->SelectedIndex(), where == Where::Cell ? g::kQty : g::kName);
  }
}

// WHEN_ refuses the typed text. Each press, on a cell or on a title, must report exactly one
// error, move nothing, and leave the text and the focus in the editor.
TEST(GridMouse, APressWithATextTheFieldRefusesMovesNothing) {
  GridWindow w(5);
  w.grid->SetSelectedIndex(g::kWhen);
  w.Type("31.02.");
  for (const QPoint at : {w.CellCenter(3, g::kQty), w.grid->TitleRect(g::kQty).center()}) {
    w.Press(at);
    EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);
    EXPECT_EQ(w.Id(), "1");
    EXPECT_EQ(w.grid->SelectedIndex(), g::kWhen);
    EXPECT_EQ(w.EditorText(), "31.02.");
    // The editor keeps the focus, so that the keys go on editing the text there.
    EXPECT_TRUE(w.Editor()->hasFocus());
  }
  // Left moves the caret back one place inside the editor, so the "x" lands before the last dot.
  // That proves the keys still reach the editor.
  w.Key(Qt::Key_Left);
  w.Type("x");
  EXPECT_EQ(w.EditorText(), "31.02x.");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// Drags on the title row, from one point to another, through a few moves.
void DragTitle(GridWindow& w, QPoint from, QPoint to) {
  QWidget* vp = w.grid->viewport();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 4; ++i) {
    QTest::mouseMove(vp, from + (to - from) * i / 4);
  }
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, to);
}

// Field names in the dataset's current order, joined by commas.
std::string FieldOrder(const core::TDataSet& ds) {
  std::string out;
  for (int i = 0; i < ds.FieldCount(); ++i) {
    out += (i ? "," : "") + ds.Fields(i)->FieldName();
  }
  return out;
}

// Dropping NAME's title on PRICE's moves NAME to index 3, in both the dataset and the grid. The
// file's bytes stay the same, and reopening restores the schema's order.
TEST(GridMouse, DraggingATitleMovesItsFieldForThisRunOnly) {
  GridWindow w(3);
  const std::string before = g::FileBytes(w.file());
  w.grid->SetSelectedIndex(g::kName);
  DragTitle(w, w.grid->TitleRect(g::kName).center(), w.grid->TitleRect(g::kPrice).center());
  EXPECT_EQ(FieldOrder(w.table), "ID,QTY,PRICE,NAME,WHEN_,NOTE");
  EXPECT_EQ(w.grid->ColumnField(3)->FieldName(), "NAME");
  EXPECT_EQ(w.grid->SelectedIndex(), 3);  // the current column follows its field
  // Back to the left, onto the first column.
  DragTitle(w, w.grid->TitleRect(3).center(), w.grid->TitleRect(0).center());
  EXPECT_EQ(FieldOrder(w.table), "NAME,ID,QTY,PRICE,WHEN_,NOTE");
  // A click on a title without dragging moves nothing.
  w.Press(w.grid->TitleRect(2).center());
  EXPECT_EQ(FieldOrder(w.table), "NAME,ID,QTY,PRICE,WHEN_,NOTE");
  EXPECT_EQ(g::FileBytes(w.file()), before);
  w.table.Close();
  w.table.Open();
  EXPECT_EQ(FieldOrder(w.table), "ID,NAME,QTY,PRICE,WHEN_,NOTE");
}

std::vector<int> ColumnWidths(const GridWindow& w) {
  std::vector<int> widths;
  for (int c = 0; c < w.grid->ColumnCount(); ++c) {
    widths.push_back(w.grid->ColumnWidth(c));
  }
  return widths;
}

// A resize puts the dragged border where the pointer was let go (to within half a digit),
// leaves every other column exactly as wide as it was however often it is repeated, re-runs a
// query on the table at most once, and changes nothing in the file.
TEST(GridMouse, AResizeMovesOnlyTheDraggedBorderAndNeverDrifts) {
  GridWindow w(3,
               "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), QTY INTEGER, PRICE FLOAT, "
               "WHEN_ DATE, NOTE VARCHAR(20))",
               1400);
  // A query on the same data source counts how often it runs. A width change must re-run it once,
  // and a drag that leaves the width unchanged must not re-run it at all.
  core::TQuery query("Query1");
  query.SetDatabaseName("TESTDB");
  query.SetSQL("Select * from T");
  query.SetDataSource(&w.source);
  query.Open();
  const std::string before = g::FileBytes(w.file());
  // The allowed error is half a digit's width, rounded up; a 7-pixel digit allows 4 pixels.
  const int digit = w.grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  for (int column : {g::kId, g::kName}) {
    // Each step starts from the widths left by the step before. Any drift would therefore pile up
    // across the steps and fail the other columns' exact checks.
    for (int step : {62, 1, 1, -30, 17, 2}) {
      SCOPED_TRACE(std::to_string(column) + " by " + std::to_string(step));
      const std::vector<int> widths = ColumnWidths(w);
      const QRect title = w.grid->TitleRect(column);
      // The border is the first pixel right of the title's right edge.
      const QPoint border(title.right() + 1, title.center().y());
      const std::uint64_t runs = query.Executions();
      DragTitle(w, border, border + QPoint(step, 0));
      const std::vector<int> now = ColumnWidths(w);
      EXPECT_LE(std::abs(now[column] - (widths[column] + step)), (digit + 1) / 2);
      for (int c = 0; c < w.grid->ColumnCount(); ++c) {
        if (c != column) {
          EXPECT_EQ(now[c], widths[c]) << c;
        }
      }
      // A drag of one or two pixels may round to the same width, and then no re-run is expected.
      EXPECT_EQ(query.Executions() - runs, now[column] != widths[column] ? 1u : 0u);
    }
  }
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(g::FileBytes(w.file()), before);
}

// The window is narrow, so NOTE starts out of sight. A short move first starts the drag of ID's
// title. Holding the pointer past the right edge must scroll by timer; QTRY_VERIFY_WITH_TIMEOUT
// polls for up to 3000 ms.
TEST(GridMouse, DraggingPastTheEdgeScrollsOnATimer) {
  GridWindow w(3, g::kTypedSchema, 260, 200);
  ASSERT_LT(w.grid->TitleRect(g::kNote).width(), 1) << "the last column should start out of sight";
  QWidget* vp = w.grid->viewport();
  const QPoint from = w.grid->TitleRect(g::kId).center();
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(vp, from + QPoint(20, 0));
  const QPoint past(vp->width() + 10, from.y());
  QTest::mouseMove(vp, past);
  QTRY_VERIFY_WITH_TIMEOUT(w.grid->LeftColumn() >= 3, 3000);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, past);
  // Dropped past the edge, ID lands at NOTE's index, the last field.
  EXPECT_EQ(w.table.Fields(g::kNote)->FieldName(), "ID");
}

// Without dgColumnResize, neither dragging a title onto another nor dragging its border changes
// the field order or the width.
TEST(GridMouse, TitlesStayPutWithoutColumnResize) {
  GridWindow w(3);
  w.grid->SetOptions(w.grid->Options() & ~controls::TGridOptions(TGridOption::dgColumnResize));
  DragTitle(w, w.grid->TitleRect(g::kName).center(), w.grid->TitleRect(g::kPrice).center());
  const QRect title = w.grid->TitleRect(g::kName);
  const int width = w.grid->ColumnWidth(g::kName);
  DragTitle(w, QPoint(title.right() + 1, title.center().y()), QPoint(title.right() + 40, title.center().y()));
  EXPECT_EQ(FieldOrder(w.table), "ID,NAME,QTY,PRICE,WHEN_,NOTE");
  EXPECT_EQ(w.grid->ColumnWidth(g::kName), width);
}

}  // namespace
