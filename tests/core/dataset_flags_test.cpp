// BOF/EOF, moves and the records held, on real table files.
#include <gtest/gtest.h>

#include "data/core/exceptions.h"
#include "dataset_fixture.h"

using core::TDataSetState;
using testing_support::Driver;
using testing_support::DriverTest;
using testing_support::TableFixture;

class DataSetFlags : public DriverTest {};
class DataSetWindow : public DriverTest {};
class DataSetChanges : public DriverTest {};
class DataSetErrors : public DriverTest {};

TEST_P(DataSetFlags, OpenSetsBofAndEmptyTableSetsBoth) {
  TableFixture& three = Make(3);
  three.table().Open();
  EXPECT_TRUE(three.table().Bof());
  EXPECT_FALSE(three.table().Eof());
  EXPECT_EQ(three.name(), "R1");

  TableFixture& empty = Make(0);
  empty.table().Open();
  EXPECT_TRUE(empty.table().Bof());
  EXPECT_TRUE(empty.table().Eof());
  EXPECT_TRUE(empty.table().IsEmpty());
  // Edit on an empty table starts an insertion.
  empty.table().Edit();
  EXPECT_EQ(empty.table().State(), TDataSetState::dsInsert);
  EXPECT_TRUE(empty.table().Bof() && empty.table().Eof());
}

TEST_P(DataSetFlags, NextPriorThenPriorAgainSetsBof) {
  TableFixture& f = Make(3);
  f.table().Open();
  f.table().Next();
  f.table().Prior();
  EXPECT_EQ(f.name(), "R1");
  EXPECT_FALSE(f.table().Bof());
  // The second Prior has no record to go to: it stays on R1 and only then sets Bof.
  f.table().Prior();
  EXPECT_EQ(f.name(), "R1");
  EXPECT_TRUE(f.table().Bof());
}

TEST_P(DataSetFlags, RefreshClearsBofOnTheSameRecord) {
  TableFixture& f = Make(3);
  f.table().Open();
  // Refresh re-reads the data on the same record and clears the Bof that Open had set.
  f.table().Refresh();
  EXPECT_FALSE(f.table().Bof());
  EXPECT_FALSE(f.table().Eof());
  EXPECT_EQ(f.name(), "R1");
}

TEST_P(DataSetFlags, OneRecordTable) {
  TableFixture& f = Make(1);
  f.table().Open();
  EXPECT_TRUE(f.table().Bof());
  EXPECT_FALSE(f.table().Eof());
  f.table().Next();
  EXPECT_FALSE(f.table().Bof());
  EXPECT_TRUE(f.table().Eof());
  f.table().Prior();
  EXPECT_TRUE(f.table().Bof());
  EXPECT_FALSE(f.table().Eof());
}

TEST_P(DataSetFlags, LastThenEditPostOrCancelClearsEof) {
  for (bool post : {true, false}) {
    // Each pass builds a fresh table, so the Cancel pass does not see the posted R5.
    TableFixture& f = Make(5);
    f.table().Open();
    f.table().Last();
    EXPECT_TRUE(f.table().Eof());
    f.table().Edit();
    EXPECT_TRUE(f.table().Eof()) << "Edit leaves the flags";
    if (post) {
      f.table().Post();
    } else {
      f.table().Cancel();
    }
    EXPECT_FALSE(f.table().Eof());
    EXPECT_FALSE(f.table().Bof());
    EXPECT_EQ(f.name(), "R5");
  }
}

TEST_P(DataSetWindow, HoldsOnlyTheWantedRecordsWhileMoving) {
  TableFixture& f = Make(100);
  std::vector<std::string> log;
  testing_support::RecordingLink link(&log);
  // Ten buffers make the table hold a window of ten records. ActiveRecord is the current record's
  // slot within that window.
  link.SetBufferCount(10);
  link.SetDataSource(&f.source());
  f.table().Open();
  EXPECT_EQ(f.table().RecordsHeld(), 10);
  // Moving 25 from R1 reaches R26, which lands in the window's last slot, 9.
  EXPECT_EQ(f.table().MoveBy(25), 25);
  EXPECT_EQ(f.name(), "R26");
  EXPECT_EQ(f.table().RecNo(), 26);
  EXPECT_EQ(f.table().RecordsHeld(), 10);
  EXPECT_EQ(f.table().ActiveRecord(), 9);
  EXPECT_EQ(f.table().MoveBy(-3), -3);
  EXPECT_EQ(f.table().ActiveRecord(), 6) << "a move inside the window reads nothing";
  // From R23, a move of -30 can only go 22 records to R1. It returns the 22 actually moved, as a
  // negative, and sets Bof.
  EXPECT_EQ(f.table().MoveBy(-30), -22);
  EXPECT_TRUE(f.table().Bof());
  EXPECT_EQ(f.table().RecNo(), 1);
  // From R1 only 99 records lie ahead, so 500 is cut to 99 and Eof is set on R100.
  EXPECT_EQ(f.table().MoveBy(500), 99);
  EXPECT_TRUE(f.table().Eof());
  EXPECT_EQ(f.name(), "R100");
  EXPECT_EQ(f.table().RecordsHeld(), 10);
  f.table().SetRecNo(50);
  EXPECT_EQ(f.name(), "R50");
  EXPECT_EQ(f.table().ActiveRecord(), 5) << "a jump puts the record in the middle";
  EXPECT_FALSE(f.table().Bof() || f.table().Eof());
  // Changing the buffer count resizes the window around the same current record.
  link.SetBufferCount(30);
  EXPECT_EQ(f.table().RecordsHeld(), 30);
  EXPECT_EQ(f.name(), "R50");
  link.SetBufferCount(4);
  EXPECT_EQ(f.table().RecordsHeld(), 4);
  EXPECT_EQ(f.name(), "R50");
}

TEST_P(DataSetChanges, MoveLeavesAnEditPostingOnlyAChangedRecord) {
  TableFixture& f = Make(3);
  f.table().Open();
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("changed");
  // The move posts the changed record before it leaves it.
  f.table().Next();
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID=1"), "changed");
  EXPECT_EQ(f.name(), "R2");

  f.table().Edit();
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
  // An edit with no change ends in browse and writes nothing, so ID 2 keeps R2.
  f.table().Next();
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID=2"), "R2");

  // A Next with EOF already set still leaves the edit.
  f.table().Last();
  f.table().Next();
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("last");
  f.table().Next();
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID=3"), "last");
}

TEST_P(DataSetChanges, CancelInsertReturnsToItsPlaceAndCancelAppendToTheLast) {
  TableFixture& f = Make(5);
  f.table().Open();
  // MoveBy(2) from R1 stands on R3, the place that the cancelled insert returns to.
  f.table().MoveBy(2);
  f.table().Insert();
  EXPECT_TRUE(f.table().FieldByName("NAME")->IsNull());
  f.table().Cancel();
  EXPECT_EQ(f.name(), "R3");
  f.table().Append();
  EXPECT_TRUE(f.table().Eof());
  EXPECT_FALSE(f.table().Bof());
  // Cancelling an Append goes back to the last record, R5, and the file still holds five rows.
  f.table().Cancel();
  EXPECT_EQ(f.name(), "R5");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "5");
}

TEST_P(DataSetChanges, PostedInsertIsOnDiskAndCountedAndNumbered) {
  TableFixture& f = Make(5);
  f.table().Open();
  f.table().MoveBy(2);
  f.table().Insert();
  f.table().FieldByName("ID")->SetEditText("100");
  f.table().FieldByName("NAME")->SetEditText("new");
  f.table().Post();
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID=100"), "new");
  EXPECT_EQ(f.table().RecordCount(), 6);
  // The new record is numbered sixth, not third where it was inserted. Its ID 100 is above every
  // other ID.
  EXPECT_EQ(f.table().RecNo(), 6);
  EXPECT_EQ(f.name(), "new");
}

TEST_P(DataSetChanges, DeleteMovesToTheFollowingOrPrecedingRecord) {
  TableFixture& f = Make(3);
  f.table().Open();
  // Deleting R1 moves to the following record, R2, which becomes record 1.
  f.table().Delete();
  EXPECT_EQ(f.name(), "R2");
  EXPECT_EQ(f.table().RecNo(), 1);
  f.table().Last();
  // Deleting the last record, R3, moves to the preceding one, R2.
  f.table().Delete();
  EXPECT_EQ(f.name(), "R2");
  EXPECT_EQ(f.table().RecordCount(), 1);
  f.table().Delete();
  EXPECT_TRUE(f.table().IsEmpty());
  EXPECT_EQ(f.table().RecordsHeld(), 0);
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "0");
  try {
    // Delete on an empty dataset raises an error that names the table.
    f.table().Delete();
    FAIL();
  } catch (const core::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Table1: Cannot perform this operation on an empty dataset");
  }
}

TEST_P(DataSetChanges, CloseDropsAnEditWithoutWriting) {
  TableFixture& f = Make(2);
  f.table().Open();
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("never");
  f.table().Close();
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID=1"), "R1");
  f.table().Open();
  f.table().Edit();  // the record lock went with the close
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
}

TEST_P(DataSetErrors, Texts) {
  // Make(1) gives one row with ID 1, and NAME is NOT NULL. This setup drives the required-field
  // and key-violation cases below.
  TableFixture& f = Make(1, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20) NOT NULL)");
  f.table().Open();
  auto message = [](auto&& action) -> std::string {
    try {
      action();
    } catch (const core::Exception& e) {
      return e.what();
    }
    return "(no error)";
  };
  EXPECT_EQ(message([&] { f.table().Post(); }), "Table1: Dataset not in edit or insert mode");
  f.table().Insert();
  EXPECT_EQ(testing_support::UpperName(message([&] { f.table().Post(); })), "FIELD 'NAME' MUST HAVE A VALUE");
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);
  // The message states the range of a 64-bit integer.
  EXPECT_EQ(message([&] { f.table().FieldByName("ID")->SetEditText("12a"); }),
            "'12a' is not a valid value for field '" + f.table().FieldByName("ID")->DisplayLabel() +
                "'. Enter a whole number between -9223372036854775808 and 9223372036854775807.");
  // ID 1 already exists, so this Post is a key violation.
  f.table().FieldByName("ID")->SetEditText("1");
  f.table().FieldByName("NAME")->SetEditText("dup");
  const std::string keyViolation = message([&] { f.table().Post(); });
  EXPECT_NE(keyViolation.find("Key violation"), std::string::npos) << keyViolation;
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert) << "a refused post keeps the user's values";
  EXPECT_EQ(f.name(), "dup");
  f.table().Cancel();
  if (f.driver() != Driver::Sqlite) {
    return;  // the test server's role may change everything
  }

  // The write permissions are removed from the file, so after reopening the table reports it
  // cannot be modified.
  std::filesystem::permissions(f.file(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  f.table().Close();
  f.table().Open();
  EXPECT_FALSE(f.table().CanModify());
  // Edit and Insert are both refused and the state stays dsBrowse.
  EXPECT_EQ(message([&] { f.table().Edit(); }), "Table1: Cannot modify a read-only dataset");
  EXPECT_EQ(message([&] { f.table().Insert(); }), "Table1: Cannot modify a read-only dataset");
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
}

TEST_P(DataSetErrors, EditOfARecordLockedElsewhereStaysInBrowse) {
  TableFixture& f = Make(2);
  core::TTable other("Other");
  other.SetDatabaseName("TESTDB");
  // "t.DB" differs from "T.db" only in case, yet it reaches the same file, since the edit lock
  // taken here blocks f.
  other.SetTableName("t.DB");
  other.Open();
  other.Edit();
  f.table().Open();
  // other is editing the first record, which f is also on, so f's Edit fails and f stays in
  // browse.
  EXPECT_THROW(f.table().Edit(), core::EDBEngineError);
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  other.Cancel();
  f.table().Edit();
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
}

TEST_P(DataSetErrors, EditOfARecordDeletedElsewhereFailsAndReleasesItsLock) {
  TableFixture& f = Make(3);
  f.table().Open();
  f.table().Next();
  f.exec("DELETE FROM T WHERE ID=2");
  try {
    f.table().Edit();
    FAIL() << "Edit of a deleted record";
  } catch (const core::EDBEngineError& e) {
    // Like the engine's other errors it names the table, and no component.
    const std::string where = f.driver() == Driver::Sqlite ? f.file().string() : f.schema() + ".t (";
    // The rfind with start 0 checks that the text begins with the message followed by the table's
    // location.
    EXPECT_EQ(std::string(e.what()).rfind("Record/key deleted.\n" + where, 0), 0u) << e.what();
  }
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  // The lock went with the failure: another table may edit the same key once it exists again.
  f.exec("INSERT INTO T VALUES (2, 'back')");
  core::TTable other("Other");
  other.SetDatabaseName("TESTDB");
  other.SetTableName("T.db");
  other.Open();
  // other edits ID 2, the same key f failed on. This succeeds only if f's failed Edit left no lock
  // behind.
  other.Next();
  other.Edit();
  EXPECT_EQ(other.State(), TDataSetState::dsEdit);
  EXPECT_EQ(other.FieldByName("NAME")->DisplayText(), "back");
}

// Another program changes or deletes the record being edited: the post fails, the user's values
// stay for another try, and Cancel shows what the other program left.
TEST_P(DataSetErrors, PostOverAnotherWritersChangeFailsAndCancelShowsIt) {
  const struct {
    const char* name;
    const char* otherWriter;
    const char* text;
    const char* afterCancel;
  } cases[] = {
      {"Changed", "UPDATE T SET NAME = 'theirs' WHERE ID = 2", "Record changed by another user.", "theirs"},
      {"Deleted", "DELETE FROM T WHERE ID = 2", "Record/key deleted.", "R3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh three-row table and edits R2.
    TableFixture& f = Make(3);
    f.table().Open();
    f.table().Next();
    f.table().Edit();
    f.table().FieldByName("NAME")->SetEditText("mine");
    f.exec(c.otherWriter);
    try {
      f.table().Post();
      ADD_FAILURE() << "Post over another writer's change";
    } catch (const core::EDBEngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
    // The refused Post keeps the edit and the typed value, so the user can try again.
    EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
    EXPECT_EQ(f.name(), "mine");
    f.table().Cancel();
    // After a delete, Cancel shows the following record, R3. After a change, it shows the other
    // writer's value.
    EXPECT_EQ(f.name(), c.afterCancel);
    EXPECT_EQ(f.fileValue("SELECT count(*) FROM T WHERE NAME = 'mine'"), "0");
  }
}

// A record another program edits cannot be deleted from under it.
TEST_P(DataSetErrors, DeleteOfARecordLockedElsewhereFails) {
  TableFixture& f = Make(2);
  core::TTable other("Other");
  other.SetDatabaseName("TESTDB");
  other.SetTableName("T.db");
  other.Open();
  other.Edit();
  f.table().Open();
  try {
    // f is on R1, which other holds in edit, so the Delete is refused and both rows stay.
    f.table().Delete();
    ADD_FAILURE() << "Delete of a locked record";
  } catch (const core::EDBEngineError& e) {
    EXPECT_NE(std::string(e.what()).find("Record locked by another user."), std::string::npos) << e.what();
  }
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "2");
  other.Cancel();
  f.table().Delete();
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "1");
}

ALMAZI_ON_BOTH_DRIVERS(DataSetFlags);
ALMAZI_ON_BOTH_DRIVERS(DataSetWindow);
ALMAZI_ON_BOTH_DRIVERS(DataSetChanges);
ALMAZI_ON_BOTH_DRIVERS(DataSetErrors);
