// A table whose primary key holds NULL in some records, as SQLite lets a key that is not the
// rowid do: every record is reached, edited and deleted through the grid.
#include <gtest/gtest.h>

#include "grid_fixture.h"

using core::TDataSetState;
using grid_testing::GridWindow;
using grid_testing::ModalAnswer;
using grid_testing::Presses;
using testing_support::TestApplication;

namespace {

struct NullKeyTable {
  const char* name;
  const char* schema;
  const char* rows;
  int nameColumn;
  std::vector<std::string> order;  // NAME of each record, in the grid's order
};

class GridNullKey : public testing::TestWithParam<NullKeyTable> {};

TEST_P(GridNullKey, EveryRecordIsReachedEditedAndDeleted) {
  const NullKeyTable& t = GetParam();
  GridWindow w(0, t.schema);
  testing_support::ExecSql(w.file(), t.rows);
  w.table.Refresh();
  const int count = static_cast<int>(t.order.size());
  EXPECT_EQ(w.table.RecordCount(), count);

  // Down walks every record in order, and stops at the last without appending.
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(w.Text(t.nameColumn), t.order[i]) << i;
    EXPECT_EQ(w.table.RecNo(), i + 1);
    if (i + 1 < count) {
      w.Key(Qt::Key_Down);
    }
  }
  w.Key(Qt::Key_Up);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(w.Text(t.nameColumn), t.order.back());

  // The first record holds a NULL key: it is edited in place...
  w.Key(Qt::Key_Home, Qt::ControlModifier);
  w.grid->SetSelectedIndex(t.nameColumn);
  w.Type("edited");
  w.Key(Qt::Key_Down);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileValue("SELECT count(*) FROM T WHERE NAME = 'edited'"), "1");
  EXPECT_EQ(w.FileValue("SELECT count(*) FROM T WHERE NAME = '" + t.order[0] + "'"), "0");

  // ...and deleted, which the file shows.
  w.Key(Qt::Key_Up);
  ModalAnswer ok(Presses(Qt::Key_Return));
  w.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(ok.shown, "Delete record?");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
  EXPECT_EQ(w.FileCount(), std::to_string(count - 1));
  EXPECT_EQ(w.Text(t.nameColumn), t.order[1]);
  w.table.Refresh();
  EXPECT_EQ(w.table.RecordCount(), count - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GridNullKey,
    testing::Values(
        NullKeyTable{"TextKey",
                     "CREATE TABLE T (K TEXT PRIMARY KEY, NAME VARCHAR(20))",
                     "INSERT INTO T VALUES (NULL, 'n1'), ('b', 'b'), (NULL, 'n2'), ('a', 'a'), (NULL, 'n3')",
                     1,
                     {"n1", "n2", "n3", "a", "b"}},
        NullKeyTable{"IntKey",
                     "CREATE TABLE T (NAME VARCHAR(20), K INT PRIMARY KEY)",
                     "INSERT INTO T VALUES ('n1', NULL), ('7', 7), ('n2', NULL), ('3', 3), ('n3', NULL)",
                     0,
                     {"n1", "n2", "n3", "3", "7"}},
        NullKeyTable{"CompositeKey",
                     "CREATE TABLE T (A TEXT, B INT, NAME VARCHAR(20), PRIMARY KEY (A, B))",
                     "INSERT INTO T VALUES (NULL, NULL, 'nn'), ('a', NULL, 'an1'), (NULL, 1, 'n1'), "
                     "('a', 1, 'a1'), ('a', NULL, 'an2'), ('b', 2, 'b2'), (NULL, NULL, 'nn2'), ('b', NULL, 'bn')",
                     2,
                     {"nn", "nn2", "n1", "an1", "an2", "a1", "bn", "b2"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
