// How the grid treats columns by what the table declares: plain SQLite text columns are
// strings edited like any other, columns the table computes are read-only, and a value that
// one line cannot hold is shown cut and never changed. Real key events on real files.
#include <gtest/gtest.h>

#include "data/controls/grid_columns.h"
#include "data/core/exceptions.h"
#include "grid_fixture.h"

using core::TDataSetState;
using grid_testing::GridWindow;
using testing_support::TestApplication;

namespace {

// The text the grid paints in a column of the first record.
std::string Shown(const GridWindow& w, int column) {
  return controls::CellText(w.table, 0, *w.Field(column)).toStdString();
}

// TEXT, VARCHAR without a size and no declared type, as other tools write them.
constexpr const char* kPlainTextSchema =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, CITY VARCHAR, TAG)";
constexpr const char* kPlainTextRows = "INSERT INTO T VALUES (1, 'R1', 'Oslo', 'a'), (2, 'R2', 'Rome', 'b')";

TEST(GridColumnKinds, PlainTextColumnsAreStringsShownAndEditedInTheGrid) {
  GridWindow w(0, kPlainTextSchema);
  testing_support::ExecSql(w.file(), kPlainTextRows);
  w.table.Refresh();
  for (int column : {1, 2, 3}) {
    EXPECT_EQ(w.Field(column)->DataType(), engine::FieldKind::String) << column;
    EXPECT_EQ(w.Field(column)->Size(), 0) << column;
  }
  EXPECT_EQ(Shown(w, 1), "R1");
  EXPECT_EQ(Shown(w, 2), "Oslo");

  // A required TEXT field takes its value from the grid, so a new record can be posted.
  w.grid->SetSelectedIndex(1);
  w.Key(Qt::Key_Insert);
  const std::string longName(300, 'n');  // past any default size
  w.Type(longName.c_str());
  w.Key(Qt::Key_Tab);
  w.Type("Paris");
  w.Key(Qt::Key_Up);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileValue("SELECT CITY FROM T WHERE NAME = '" + longName + "'"), "Paris");
  EXPECT_EQ(w.FileCount(), "3");
}

TEST(GridColumnKinds, AValueWithALineBreakIsShownCutAndRefusedOnceThenEditedFromItsFirstLine) {
  GridWindow w(0, kPlainTextSchema);
  testing_support::ExecSql(
      w.file(), "INSERT INTO T VALUES (1, 'two' || char(10) || 'lines', 'Oslo', x'00ff'), (2, 'R2', 'Rome', 'b')");
  w.table.Refresh();
  EXPECT_EQ(Shown(w, 1), std::string("two") + core::kCutMark);
  EXPECT_EQ(Shown(w, 3), "(BLOB)");

  // Typing there is refused once with a reason and changes nothing; the editor then holds
  // the text before the break, and Esc puts the value back.
  w.grid->SetSelectedIndex(1);
  w.Type("x");
  const std::vector<std::string> errors = TestApplication::TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("holds a line break"), std::string::npos) << errors[0];
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  ASSERT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.grid->Editor()->text(), "two");
  w.Type("x");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.grid->Editor()->text(), "twox");
  EXPECT_EQ(w.State(), TDataSetState::dsEdit);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(w.grid->EditorMode());
  w.grid->SetSelectedIndex(3);
  w.Type("x");
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);

  // An edit of another field writes both values back exactly as they were.
  w.grid->SetSelectedIndex(2);
  w.Type("Bergen");
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileValue("SELECT CITY FROM T WHERE ID = 1"), "Bergen");
  EXPECT_EQ(w.FileValue("SELECT NAME = 'two' || char(10) || 'lines' FROM T WHERE ID = 1"), "1");
  EXPECT_EQ(w.FileValue("SELECT typeof(TAG) || hex(TAG) FROM T WHERE ID = 1"), "blob00FF");

  // Binary data stays refused at every key; after the line break's box the typed text is
  // what the move posts.
  w.Key(Qt::Key_Up);
  w.grid->SetSelectedIndex(3);
  w.Type("x");
  w.Type("x");
  EXPECT_EQ(TestApplication::TakeErrors().size(), 2u);
  w.grid->SetSelectedIndex(1);
  w.Type("x");
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);
  w.Type("!");
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID = 1"), "two!");
}

// A generated column: Tab passes it by, typing there is dropped, and the engine refuses a
// value for it from any other caller rather than report a post that stored nothing.
TEST(GridColumnKinds, AGeneratedColumnIsReadOnly) {
  GridWindow w(0,
               "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), "
               "DOUBLED INTEGER GENERATED ALWAYS AS (ID * 2) VIRTUAL, QTY INTEGER)");
  testing_support::ExecSql(w.file(), "INSERT INTO T(ID, NAME, QTY) VALUES (1, 'R1', 5), (2, 'R2', 6)");
  w.table.Refresh();
  core::TField* doubled = w.Field(2);
  EXPECT_TRUE(doubled->ReadOnly());
  EXPECT_FALSE(doubled->CanModify());

  w.grid->SetSelectedIndex(1);
  w.Key(Qt::Key_Tab);
  EXPECT_EQ(w.grid->SelectedIndex(), 3);
  w.grid->SetSelectedIndex(2);
  w.Type("9");
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(w.grid->EditorChanged());
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileValue("SELECT DOUBLED FROM T WHERE ID = 1"), "2");

  w.table.Edit();
  EXPECT_THROW(doubled->SetValue(engine::Value{std::int64_t{9}}), core::EDatabaseError);
  w.table.Cancel();
}

}  // namespace
