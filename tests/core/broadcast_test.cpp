// The order and content of the notifications the data source relays.
#include <gtest/gtest.h>

#include "data/core/exceptions.h"
#include "dataset_fixture.h"

using testing_support::DriverTest;
using testing_support::RecordingLink;
using testing_support::TableFixture;

class Broadcast : public DriverTest {};
using Log = std::vector<std::string>;

// Attached in the window's order: grid (control), navigator (control), query (not a control).
struct ThreeClients {
  // The links are attached in the order grid, nav, query. The tests rely on this order, because
  // controls are expected to hear notifications newest-attached first.
  explicit ThreeClients(TableFixture& f)
      : grid(&log, "grid", true), navigator(&log, "nav", true), query(&log, "query", false) {
    grid.SetDataSource(&f.source());
    navigator.SetDataSource(&f.source());
    query.SetDataSource(&f.source());
  }
  Log log;
  RecordingLink grid, navigator, query;
};

// The links were attached as grid, nav, query but are heard as query, nav, grid. The non-control
// comes first, then the controls in reverse order of attachment. One Next produces a full check
// round and then a full record round.
TEST_P(Broadcast, NonControlsFirstThenControlsNewestFirst) {
  TableFixture& f = Make(3);
  ThreeClients c(f);
  f.table().Open();
  EXPECT_EQ(c.log, (Log{"query:active", "nav:active", "grid:active"}));
  c.log.clear();
  f.table().Next();  // scrolled -> data set changed -> record changed by default
  EXPECT_EQ(c.log, (Log{"query:check", "nav:check", "grid:check", "query:record", "nav:record", "grid:record"}));
}

TEST_P(Broadcast, EditStateChangedComesBeforeTheDataNotification) {
  TableFixture& f = Make(3);
  ThreeClients c(f);
  f.table().Open();
  // Each action runs on the state the previous one left, so the cases form one sequence: Edit, a
  // field change, Post of that change, then a display-width change. A field change names only its
  // field. Post sends update and check before the editing and record rounds. A width change
  // reaches the clients as a plain record round.
  const std::vector<std::pair<std::function<void()>, Log>> cases = {
      {[&] { f.table().Edit(); },
       {"query:check", "nav:check", "grid:check", "query:editing", "nav:editing", "grid:editing", "query:record",
        "nav:record", "grid:record"}},
      {[&] { f.table().FieldByName("NAME")->SetEditText("x"); },
       {"query:field:NAME", "nav:field:NAME", "grid:field:NAME"}},
      {[&] { f.table().Post(); },
       {"query:update", "nav:update", "grid:update", "query:check", "nav:check", "grid:check", "query:editing",
        "nav:editing", "grid:editing", "query:record", "nav:record", "grid:record"}},
      {[&] { f.table().Fields(0)->SetDisplayWidth(33); }, {"query:record", "nav:record", "grid:record"}},
  };
  for (const auto& [action, expected] : cases) {
    c.log.clear();
    action();
    EXPECT_EQ(c.log, expected);
  }
}

TEST_P(Broadcast, LeavingAnUnchangedEditCancelsIt) {
  TableFixture& f = Make(3);
  ThreeClients c(f);
  f.table().Open();
  f.table().Edit();
  c.log.clear();
  f.table().Next();
  // check browse mode, update record, then Cancel: check, editing, record; then the move.
  EXPECT_EQ(c.log, (Log{"query:check", "nav:check", "grid:check", "query:update", "nav:update", "grid:update",
                        "query:check", "nav:check", "grid:check", "query:editing", "nav:editing", "grid:editing",
                        "query:record", "nav:record", "grid:record", "query:record", "nav:record", "grid:record"}));
  // The unchanged edit is cancelled rather than posted, and the move still takes place, from R1 to
  // R2.
  EXPECT_EQ(f.name(), "R2");
}

TEST_P(Broadcast, AnErrorInOneClientEndsTheBroadcastAndKeepsWhatWasDone) {
  TableFixture& f = Make(3);
  ThreeClients c(f);
  f.table().Open();
  // query hears each round first, so a throw at its record notification means nav and grid never
  // receive that round.
  c.query.throwOn = "record";
  c.log.clear();
  EXPECT_THROW(f.table().Next(), core::EDatabaseError);
  EXPECT_EQ(c.log, (Log{"query:check", "nav:check", "grid:check", "query:record"}));
  EXPECT_EQ(f.name(), "R2") << "the move stands";

  // Insert: the state change reached everyone, the data set changed only the query.
  c.log.clear();
  // The throw comes from the query's record notification, yet the table is left in dsInsert. The
  // whole editing round ran before it, so grid heard editing.
  EXPECT_THROW(f.table().Insert(), core::EDatabaseError);
  EXPECT_EQ(f.table().State(), core::TDataSetState::dsInsert);
  EXPECT_EQ(c.log.back(), "query:record");
  EXPECT_NE(std::find(c.log.begin(), c.log.end(), "grid:editing"), c.log.end());
}

TEST_P(Broadcast, RequiredFieldAsksTheClientsToFocusIt) {
  TableFixture& f = Make(0, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20) NOT NULL)");
  ThreeClients c(f);
  f.table().Open();
  f.table().Insert();
  c.log.clear();
  // The insert leaves NAME null against its NOT NULL column, so Post fails. The last entry is grid
  // being asked to focus NAME, because grid comes last in the order.
  EXPECT_THROW(f.table().Post(), core::EDatabaseError);
  EXPECT_EQ(c.log.back(), "grid:focus:NAME");
}

TEST_P(Broadcast, FieldMovesSendLayoutChangedAndNeverTouchTheFile) {
  TableFixture& f = Make(2);
  ThreeClients c(f);
  f.table().Open();
  c.log.clear();
  // Moving NAME to index 0 reorders only the dataset's fields. The clients hear a single plain
  // record round.
  f.table().FieldByName("NAME")->SetIndex(0);
  EXPECT_EQ(testing_support::UpperName(f.table().Fields(0)->FieldName()), "NAME");
  EXPECT_EQ(c.log, (Log{"query:record", "nav:record", "grid:record"}));
  // The file's own first column is read from the catalog of the current driver. The check accepts
  // ID in either case because the catalogs may report it differently.
  const std::string firstColumn =
      f.driver() == testing_support::Driver::Sqlite
          ? f.fileValue("SELECT name FROM pragma_table_info('T') WHERE cid=0")
          : f.fileValue(
                "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                "AND table_name = 't' AND ordinal_position = 1");
  EXPECT_TRUE(firstColumn == "ID" || firstColumn == "id") << firstColumn;
}

ALMAZI_ON_BOTH_DRIVERS(Broadcast);
