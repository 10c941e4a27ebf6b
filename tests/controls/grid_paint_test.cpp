// What the grid shows: column widths and titles, cell texts of the blob kinds, the indicator's
// marks, the text offsets, the highlight, the empty table's row; read from the painted pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include "data/controls/grid_columns.h"
#include "grid_fixture.h"

using core::TDataSetState;
using grid_testing::GridWindow;
namespace g = grid_testing;

namespace {

QImage Shot(GridWindow& w) { return w.grid->viewport()->grab().toImage(); }

// The smallest rectangle inside the area holding pixels far from the area's background colour
// (taken at its top-left corner); empty when there are none.
QRect Ink(const QImage& image, QRect area) {
  const QColor background = image.pixelColor(area.topLeft());
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int diff = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                       std::abs(c.blue() - background.blue());
      if (diff > 200) {
        ink |= QRect(x, y, 1, 1);
      }
    }
  }
  return ink;
}

TEST(GridLook, ColumnsAreAsWideAsTheirFieldsOrTitles) {
  GridWindow w(0, "CREATE TABLE T (ID INTEGER PRIMARY KEY, A_RATHER_LONG_TITLE VARCHAR(2), NAME VARCHAR(20))");
  const QFontMetrics fm = w.grid->fontMetrics();
  const int zero = fm.horizontalAdvance(QLatin1Char('0'));
  ASSERT_EQ(w.grid->ColumnCount(), 3);
  EXPECT_EQ(w.grid->ColumnWidth(0), std::max(w.Field(0)->DisplayWidth() * zero + 4, fm.horizontalAdvance("ID") + 4));
  EXPECT_EQ(w.grid->ColumnWidth(1), fm.horizontalAdvance("A_RATHER_LONG_TITLE") + 4);
  EXPECT_EQ(w.grid->ColumnWidth(2), 20 * zero + 4);
  EXPECT_EQ(w.grid->CellRect(0, 0).left(), 12);  // the indicator's 11 pixels and its line
  EXPECT_EQ(w.grid->IndicatorRect(0).width(), 11);
  // A wider font widens the columns.
  QFont big = w.grid->font();
  big.setPixelSize(20);
  w.grid->setFont(big);
  EXPECT_EQ(w.grid->ColumnWidth(2), 20 * QFontMetrics(big).horizontalAdvance(QLatin1Char('0')) + 4);
}

TEST(GridLook, BlobKindsShowTheirKindInParentheses) {
  struct Case {
    engine::FieldKind kind;
    engine::Value value;
    const char* text;
  };
  const Case cases[] = {
      {engine::FieldKind::Memo, {}, "(Memo)"},
      {engine::FieldKind::Memo, std::string("x"), "(MEMO)"},
      {engine::FieldKind::Memo, std::string(), "(Memo)"},
      {engine::FieldKind::Graphic, {}, "(Graphic)"},
      {engine::FieldKind::Blob, engine::Bytes{{1}}, "(BLOB)"},
      {engine::FieldKind::Bytes, {}, "(Bytes)"},
      {engine::FieldKind::VarBytes, engine::Bytes{{1, 2}}, "(VARBYTES)"},
      {engine::FieldKind::String, std::string("x"), ""},
      {engine::FieldKind::Integer, std::int64_t{3}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls::BlobCellText(c.kind, c.value).toStdString(), c.text) << c.text;
  }
}

TEST(GridLook, TheDatasetHoldsTheVisibleRowsOnly) {
  GridWindow w(1000);
  const int rows = w.grid->VisibleRowCount();
  EXPECT_EQ(w.table.RecordsHeld(), rows);
  w.window->resize(w.window->width(), w.window->height() + 5 * w.grid->RowHeight());
  QTest::qWait(0);
  EXPECT_GT(w.grid->VisibleRowCount(), rows);
  EXPECT_EQ(w.table.RecordsHeld(), w.grid->VisibleRowCount());
}

// At the end of the table a taller grid holds more records before the current one: the rows
// are taken again at once, and a pending text stays with its record.
TEST(GridLook, AtTheEndATallerGridShowsTheRecordsBeforeAndKeepsAPendingTextOnItsRecord) {
  GridWindow w(1000);
  w.grid->SetSelectedIndex(g::kName);
  w.Key(Qt::Key_End, Qt::ControlModifier);
  w.Key(Qt::Key_Return);
  w.Type("Zed");
  w.Press(QPoint(w.grid->CellRect(0, g::kName).center().x(), w.grid->viewport()->height() - 3));
  ASSERT_TRUE(w.grid->EditorChanged());
  const int row = w.grid->CurrentRow();
  w.window->resize(w.window->width(), w.window->height() + 5 * w.grid->RowHeight());
  QTest::qWait(0);
  EXPECT_GT(w.grid->CurrentRow(), row);
  EXPECT_EQ(w.grid->EditSession().Row(), w.grid->CurrentRow());
  EXPECT_EQ(w.Text(g::kName), "R1000");
  w.table.Post();
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID = 1000"), "Zed");
}

TEST(GridLook, TextSitsTwoPixelsInAndNumbersEndThreeBeforeTheEdge) {
  GridWindow w(3);
  w.memo->setFocus();  // no highlight over the cells
  const QImage image = Shot(w);
  const QRect name = w.grid->CellRect(1, g::kName);
  const QRect nameInk = Ink(image, name);
  ASSERT_FALSE(nameInk.isEmpty());
  EXPECT_GE(nameInk.left() - name.left(), 2);
  EXPECT_LE(nameInk.left() - name.left(), 3);  // the glyph's own bearing
  EXPECT_GE(nameInk.top() - name.top(), 2);
  const QRect qty = w.grid->CellRect(1, g::kQty);
  const QRect qtyInk = Ink(image, qty);
  ASSERT_FALSE(qtyInk.isEmpty());
  EXPECT_LE(qty.right() - qtyInk.right(), 4);
  EXPECT_GE(qty.right() - qtyInk.right(), 3);
  // Titles are left-aligned, numeric or not.
  const QRect title = w.grid->TitleRect(g::kQty);
  EXPECT_LE(Ink(image, title.adjusted(1, 1, -1, -1)).left() - title.left(), 3);
}

TEST(GridLook, TheCurrentCellIsHighlightedOnlyWithTheFocus) {
  GridWindow w(3);
  w.grid->SetSelectedIndex(g::kQty);
  const QPoint corner = w.grid->CellRect(0, g::kQty).topLeft() + QPoint(1, 1);
  const QColor highlight = w.grid->palette().color(QPalette::Highlight);
  EXPECT_EQ(Shot(w).pixelColor(corner), highlight);
  w.memo->setFocus();
  EXPECT_NE(Shot(w).pixelColor(corner), highlight);
  w.grid->SetOptions(w.grid->Options() | controls::TGridOption::dgAlwaysShowSelection);
  EXPECT_EQ(Shot(w).pixelColor(corner), highlight);
}

TEST(GridLook, TheIndicatorMarksTheCurrentRowByState) {
  GridWindow w(3);
  w.Key(Qt::Key_Down);
  auto mark = [&](int row) { return Shot(w).copy(w.grid->IndicatorRect(row).adjusted(1, 1, -1, -1)); };
  const QImage blank = mark(0);
  const QImage arrow = mark(1);
  EXPECT_TRUE(Ink(arrow, arrow.rect()).isValid());
  EXPECT_FALSE(Ink(blank, blank.rect()).isValid());
  w.grid->SetSelectedIndex(g::kName);
  w.Type("e");
  ASSERT_EQ(w.State(), TDataSetState::dsEdit);
  const QImage edit = mark(1);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  const QImage insert = mark(1);
  EXPECT_TRUE(Ink(edit, edit.rect()).isValid());
  EXPECT_TRUE(Ink(insert, insert.rect()).isValid());
  EXPECT_NE(arrow, edit);
  EXPECT_NE(arrow, insert);
  EXPECT_NE(edit, insert);
}

TEST(GridLook, AnEmptyTableShowsTheTitlesAndOneRowMarkedWithTheArrow) {
  GridWindow w(0);
  w.memo->setFocus();
  const QImage image = Shot(w);
  const QRect title = w.grid->TitleRect(g::kName);
  EXPECT_TRUE(Ink(image, title.adjusted(1, 1, -1, -1)).isValid());  // "NAME"
  EXPECT_TRUE(Ink(image, w.grid->IndicatorRect(0).adjusted(1, 1, -1, -1)).isValid());
  // Below the one row the viewport is blank: no indicator cell, no lines.
  const QRect below(0, w.grid->CellRect(1, 0).top() + 1, image.width(),
                    image.height() - w.grid->CellRect(1, 0).top() - 1);
  EXPECT_FALSE(Ink(image, below).isValid());
  EXPECT_EQ(w.grid->verticalScrollBar()->maximum(), 1);
}

}  // namespace

namespace {

// How many pixels of a row of the image, from x0 to x1, have the colour.
int PixelsOfColour(const QImage& image, int y, int x0, int x1, QColor colour) {
  int n = 0;
  for (int x = x0; x <= x1; ++x) {
    n += image.pixelColor(x, y) == colour ? 1 : 0;
  }
  return n;
}

// A text typed into an editor that closed before writing it is what its cell shows, as the
// move that writes it will store it.
TEST(GridLook, APendingTextIsShownInItsCell) {
  GridWindow w(3);
  w.grid->SetSelectedIndex(g::kName);
  const QRect cell = w.grid->CellRect(0, g::kName);
  const QImage untouched = Shot(w).copy(cell);
  w.Key(Qt::Key_Return);
  w.Type("Zed");
  // A press below the rows closes the editor and keeps its text pending.
  w.Press(QPoint(cell.center().x(), w.grid->viewport()->height() - 3));
  ASSERT_FALSE(w.grid->EditorMode());
  ASSERT_TRUE(w.grid->EditorChanged());
  EXPECT_EQ(w.Text(g::kName), "R1");
  const QImage pending = Shot(w).copy(cell);
  EXPECT_NE(pending, untouched);
  w.table.Post();  // collects the text: the field now holds what was shown
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID = 1"), "Zed");
  EXPECT_EQ(Shot(w).copy(cell), pending);
}

// The current cell of a focused grid has a dotted focus rectangle; the open editor a frame in
// the selection colour over its own background, in either editor mode.
TEST(GridLook, TheFocusedCellAndTheOpenEditorAreMarked) {
  for (bool alwaysShow : {false, true}) {
    SCOPED_TRACE(alwaysShow);
    GridWindow w(3);
    if (alwaysShow) {
      w.grid->SetOptions(w.grid->Options() | controls::TGridOptions(controls::TGridOption::dgAlwaysShowEditor));
    }
    w.grid->SetSelectedIndex(g::kName);
    const QRect cell = w.grid->CellRect(0, g::kName);
    const QPalette& pal = w.grid->palette();
    QImage shot = Shot(w);
    EXPECT_GE(PixelsOfColour(shot, cell.top(), cell.left(), cell.right(), pal.color(QPalette::HighlightedText)),
              cell.width() / 3);
    w.memo->setFocus();
    shot = Shot(w);
    const QRect other = w.grid->CellRect(1, g::kName);
    EXPECT_EQ(shot.copy(cell.left(), cell.top(), cell.width(), 1),
              shot.copy(other.left(), other.top(), other.width(), 1))
        << "no focus, no rectangle";

    w.grid->setFocus();
    w.Key(Qt::Key_Return);
    w.Type("Zed");
    w.Key(Qt::Key_Return);  // written; with dgAlwaysShowEditor the editor is open again
    if (!alwaysShow) {
      w.Key(Qt::Key_Return);
    }
    ASSERT_TRUE(w.grid->EditorMode());
    const QRect editor = w.Editor()->geometry();
    shot = Shot(w);
    EXPECT_EQ(PixelsOfColour(shot, editor.top(), editor.left(), editor.right(), pal.color(QPalette::Highlight)),
              editor.width());
    EXPECT_EQ(shot.pixelColor(editor.right() - 3, editor.center().y()), pal.color(QPalette::Base));
  }
}

}  // namespace
