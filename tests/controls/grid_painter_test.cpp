// The grid's painter on its own: a real table, a QImage and no widget.
#include "data/controls/grid_painter.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/table.h"
#include "support/sqlite_file.h"

using controls::TGridView;

namespace {

// A table of 2 records under a painter as tall as 5 rows, the current cell in column 1.
class GridPainter : public ::testing::Test {
 protected:
  // Writes a file T.db holding IDs 1 and 2 and opens the table through a link asking for five
  // buffers, so only the two records are held and rowsShown becomes 2.
  GridPainter() {
    testing_support::ExecSql(folder.path() / "T.db",
                             "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10));"
                             "INSERT INTO T VALUES (1, 'a'), (2, 'b');");
    table.SetDatabaseName("TESTDB");
    table.SetTableName("T.db");
    source.SetDataSet(&table);
    link.SetDataSource(&source);
    link.SetBufferCount(5);  // as a grid of five rows asks
    table.Open();
    const QFontMetrics metrics{QFont()};
    columns = controls::BuildColumns(table, metrics);
    view.options = controls::DefaultGridOptions();
    // The first Update, at zero height, gives TitlePitch and RowPitch, which the second uses to
    // size the viewport to exactly the title plus five rows.
    geometry.Update(view.options, metrics, columns, 0, QSize(300, 0));
    geometry.Update(view.options, metrics, columns, 0, QSize(300, geometry.TitlePitch() + 5 * geometry.RowPitch()));
    view.state = controls::TGridState::Browsing;
    // Column 1 is NAME, so the current cell sits at row 0, column 1, the first record after
    // opening.
    view.selected = 1;
    view.rowsShown = table.RecordsHeld();
    // Each row holds the display text of ID and NAME; view.rows points into this member, so the
    // vector must stay alive while the view is painted.
    for (int r = 0; r < table.RecordsHeld(); ++r) {
      rows.push_back({controls::CellText(table, r, *columns[0].field), controls::CellText(table, r, *columns[1].field)});
    }
    view.rows = &rows;
    // White Base and blue Highlight are the two colours the checks compare pixels against.
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::blue);
  }

  QImage Paint() const {
    QImage image(geometry.Viewport(), QImage::Format_RGB32);
    QPainter painter(&image);
    controls::TGridPainter(geometry, columns, palette, view).Paint(painter, image.rect());
    return image;
  }
  // A pixel inside a cell, clear of its text.
  QColor CellColor(const QImage& image, int row, int column) const {
    const QRect cell = geometry.CellRect(row, column);
    return image.pixelColor(cell.right() - 1, cell.bottom() - 1);
  }

  testing_support::AliasFolder folder;
  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  core::TDataLink link;
  std::vector<controls::TGridColumn> columns;
  controls::TGridGeometry geometry;
  std::vector<std::vector<QString>> rows;
  TGridView view;
  QPalette palette;
};

// Without the Highlighted focus the current cell is painted like any other; with it only (0,1)
// turns blue, and dgRowSelect then spreads the highlight across row 0.
TEST_F(GridPainter, HighlightsTheCurrentCellOnlyWhenTheSelectionShows) {
  EXPECT_EQ(CellColor(Paint(), 0, 1), QColor(Qt::white));
  view.focus = controls::TCellFocus::Highlighted;
  const QImage shown = Paint();
  EXPECT_EQ(CellColor(shown, 0, 1), QColor(Qt::blue));
  EXPECT_EQ(CellColor(shown, 0, 0), QColor(Qt::white));
  EXPECT_EQ(CellColor(shown, 1, 1), QColor(Qt::white));
  view.options |= controls::TGridOption::dgRowSelect;
  EXPECT_EQ(CellColor(Paint(), 0, 0), QColor(Qt::blue));
}

// Two pixels under the last held row, every pixel across the width must still be Base, so the
// three unused row slots get no lines or cells.
TEST_F(GridPainter, DrawsNoRowsBeyondTheRecordsHeld) {
  ASSERT_EQ(view.rowsShown, 2);
  const QImage image = Paint();
  const int below = geometry.RowsBottom(view.rowsShown) + 2;
  for (int x = 0; x < image.width(); ++x) {
    ASSERT_EQ(image.pixelColor(x, below), QColor(Qt::white)) << x;
  }
}

}  // namespace
