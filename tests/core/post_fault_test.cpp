// I/O faults during a post or a delete: the change either happened and is reported done, or did
// not and is reported failed; the dataset stays sound and a retry never makes the change twice.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "data/core/exceptions.h"
#include "data/core/query.h"
#include "dataset_fixture.h"
#include "engine/engine_error.h"
#include "support/fault_vfs.h"

using core::TDataSetState;
using testing_support::FaultVfs;
using testing_support::TableFixture;

namespace {

// The message of the error that `action` raises; empty when it raises none.
template <typename F>
std::string ErrorOf(F&& action) {
  try {
    action();
  } catch (const core::Exception& e) {
    return e.Message();
  }
  return {};
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

const char* const kSavedBut = "The record was saved, but ";
const char* const kDeletedBut = "The record was deleted, but ";

// Moves over the whole table both ways: a window left unsound shows here (or crashes).
void WalkTheTable(core::TTable& t) {
  t.First();
  t.MoveBy(100);
  ASSERT_EQ(t.BrokenInvariant(), "");
  EXPECT_TRUE(t.Eof());
  t.MoveBy(-100);
  ASSERT_EQ(t.BrokenInvariant(), "");
  EXPECT_TRUE(t.Bof());
}

}  // namespace

TEST(PostFault, AnInsertWhoseCommitCannotBeReadBackSaysSoAndItsRetryStoresItOnce) {
  FaultVfs vfs;
  TableFixture f(20);
  f.table().Open();
  f.table().MoveBy(3);
  f.table().Insert();
  f.table().FieldByName("NAME")->SetEditText("new");
  vfs.FailAfterCommit(true);  // the commit and every read after it fail
  const std::string error = ErrorOf([&] { f.table().Post(); });
  vfs.Off();
  EXPECT_TRUE(Contains(error, engine::kTextUnsettled)) << error;
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(f.table().BrokenInvariant(), "");
  EXPECT_EQ(ErrorOf([&] { f.table().Post(); }), "");
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "new");
  EXPECT_EQ(f.table().RecordCount(), 21);
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T WHERE NAME = 'new'"), "1");
  WalkTheTable(f.table());
}

TEST(PostFault, AnInsertOfUnknownOutcomeEditedBeforeItsRetryIsRefusedOnceItLanded) {
  FaultVfs vfs;
  TableFixture f(20);
  f.table().Open();
  f.table().Insert();
  f.table().FieldByName("NAME")->SetEditText("new");
  vfs.FailAfterCommit(true);
  ASSERT_TRUE(Contains(ErrorOf([&] { f.table().Post(); }), engine::kTextUnsettled));
  vfs.Off();
  f.table().FieldByName("NAME")->SetEditText("edited");
  for (int retry = 0; retry < 2; ++retry) {
    EXPECT_TRUE(Contains(ErrorOf([&] { f.table().Post(); }), engine::kTextSavedEarlier)) << retry;
    EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);
  }
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "21");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T WHERE NAME = 'new'"), "1");
  // After a Refresh the refusal is gone: a record inserted then is a new one.
  f.table().Cancel();
  f.table().Refresh();
  f.table().Insert();
  f.table().FieldByName("NAME")->SetEditText("edited");
  EXPECT_EQ(ErrorOf([&] { f.table().Post(); }), "");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), "22");
}

TEST(PostFault, AnUpdateWhoseCommitCannotBeReadBackIsPostedAgainWithoutAConflict) {
  FaultVfs vfs;
  TableFixture f(20);
  f.table().Open();
  f.table().MoveBy(5);
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("changed");
  vfs.FailAfterCommit(true);
  const std::string error = ErrorOf([&] { f.table().Post(); });
  vfs.Off();
  EXPECT_TRUE(Contains(error, engine::kTextUnsettled)) << error;
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
  // The earlier commit landed: the retry finds it, not "changed by another user".
  EXPECT_EQ(ErrorOf([&] { f.table().Post(); }), "");
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "changed");
  EXPECT_EQ(f.table().RecNo(), 6);
  EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID = 6"), "changed");
}

TEST(PostFault, AFaultAtTheCommitOfAnInsertThatLandedIsNoFailure) {
  FaultVfs vfs;
  TableFixture f(20);
  f.table().Open();
  f.table().Insert();
  f.table().FieldByName("NAME")->SetEditText("new");
  vfs.FailAfterCommit(false);  // the first call after the journal is gone: the commit's unlock
  EXPECT_EQ(ErrorOf([&] { f.table().Post(); }), "");
  vfs.Off();
  EXPECT_EQ(vfs.Faults(), 1);
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "new");
  EXPECT_EQ(f.table().RecordCount(), 21);
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM T WHERE NAME = 'new'"), "1");
}

// Every file operation of a post (or a delete) failed in turn, on a small table, until one runs
// without a fault: SQLite's reads, writes, syncs and locks (a WAL file's shared-memory locks
// too), on the table's connection and on that of a query the change's notification runs again.
enum class Change { Insert, Update, Delete };

// With `persistent`, every operation from the n-th on fails too, as on a disk that went away:
// then a change may also be reported as not known to be done, and its retry makes it once.
// With `shortReads`, a failed read comes back short, which SQLite takes for a damaged page.
class FaultSweep : public testing::TestWithParam<std::tuple<Change, bool, const char*, bool>> {};

TEST_P(FaultSweep, EveryFaultLeavesTheChangeDoneAndReportedOrUndoneAndReportedFailed) {
  const auto [change, persistent, journalMode, shortReads] = GetParam();
  constexpr int kRows = 5;
  std::map<std::string, int> outcomes;
  FaultVfs vfs;
  vfs.ShortReads(shortReads);
  for (long n = 1;; ++n) {
    SCOPED_TRACE("fault at file operation " + std::to_string(n));
    ASSERT_LT(n, 1000) << "the change never ran without a fault";
    TableFixture f(kRows);
    f.exec(std::string("PRAGMA journal_mode=") + journalMode);
    core::TQuery query("Query1");  // run again by every change of the table
    query.SetDatabaseName("TESTDB");
    query.SetSQL("SELECT count(*) FROM T");
    query.SetDataSource(&f.source());
    std::vector<std::string> log;
    testing_support::RecordingLink grid(&log);  // a window of three records, read around each change
    grid.SetBufferCount(3);
    grid.SetDataSource(&f.source());
    core::TTable& t = f.table();
    t.Open();
    query.Open();
    t.MoveBy(2);  // on ID 3
    if (change == Change::Insert) {
      t.Insert();
      t.FieldByName("NAME")->SetEditText("new");
    } else if (change == Change::Update) {
      t.Edit();
      t.FieldByName("NAME")->SetEditText("changed");
    }
    vfs.FailAt(n, persistent);
    const std::string error = ErrorOf([&] { change == Change::Delete ? t.Delete() : t.Post(); });
    vfs.Off();
    const bool faulted = vfs.Faults() > 0;
    ASSERT_EQ(t.BrokenInvariant(), "") << error;
    const bool unsettled = Contains(error, engine::kTextUnsettled);
    EXPECT_TRUE(persistent || !unsettled) << "a single fault leaves the file readable: " << error;

    std::string outcome = "failed";
    bool reportedDone = false;
    if (unsettled) {
      outcome = "not known";
    } else if (error.empty()) {
      outcome = "done";
      reportedDone = true;
    } else if (StartsWith(error, change == Change::Delete ? kDeletedBut : kSavedBut)) {
      outcome = Contains(error, "could not be read again") ? "done, not read again" : "done, a view not updated";
      reportedDone = true;
    }
    // An I/O error that has passed is no damage: a read that failed once reads on a second try.
    EXPECT_TRUE(persistent || !Contains(error, "damaged")) << error;
    // In browse on the written record once it is written; in edit or insert while it is not.
    const bool pending = t.State() != TDataSetState::dsBrowse;
    if (change == Change::Delete) {
      EXPECT_FALSE(pending);
    } else {
      EXPECT_EQ(pending, !reportedDone) << error;
      if (!pending) {
        EXPECT_EQ(f.name(), change == Change::Insert ? "new" : "changed") << error;
      }
    }
    // What the file holds against what was reported. (From the fault on, the file's locks stay
    // as the failed calls left them until the table's next call: then only the retry tells.)
    if (!persistent) {
      const std::string rows = f.fileValue("SELECT count(*) FROM T");
      bool done = false;
      if (change == Change::Insert) {
        done = f.fileValue("SELECT count(*) FROM T WHERE NAME = 'new'") == "1";
        EXPECT_EQ(rows, std::to_string(kRows + (done ? 1 : 0)));
      } else if (change == Change::Update) {
        const std::string name = f.fileValue("SELECT NAME FROM T WHERE ID = 3");
        ASSERT_TRUE(name == "R3" || name == "changed") << name;
        done = name == "changed";
        EXPECT_EQ(rows, std::to_string(kRows));
      } else {
        done = f.fileValue("SELECT count(*) FROM T WHERE ID = 3") == "0";
        EXPECT_EQ(rows, std::to_string(kRows - (done ? 1 : 0)));
      }
      EXPECT_EQ(done, reportedDone) << error;
    }
    if (!t.IsSequenced()) {
      outcome += ", unnumbered";
      EXPECT_EQ(t.RecNo(), -1);
      EXPECT_EQ(t.RecordCount(), -1);
    }
    ++outcomes[outcome];

    // The retry of what failed; then the table reads on soundly and holds the change once.
    if (!reportedDone) {
      EXPECT_EQ(ErrorOf([&] { change == Change::Delete ? t.Delete() : t.Post(); }), "");
    }
    WalkTheTable(t);
    t.Refresh();
    EXPECT_TRUE(t.IsSequenced());
    const int expected = kRows + (change == Change::Insert ? 1 : change == Change::Delete ? -1 : 0);
    EXPECT_EQ(t.RecordCount(), expected);
    EXPECT_EQ(f.fileValue("SELECT count(*) FROM T"), std::to_string(expected));
    if (change == Change::Insert) {
      EXPECT_EQ(f.fileValue("SELECT count(*) FROM T WHERE NAME = 'new'"), "1");
    } else if (change == Change::Update) {
      EXPECT_EQ(f.fileValue("SELECT NAME FROM T WHERE ID = 3"), "changed");
    }
    if (!faulted) {
      std::cout << "[ SWEEP    ] " << n << " runs:";
      for (const auto& [what, count] : outcomes) {
        std::cout << " " << what << " " << count << ";";
      }
      std::cout << "\n";
      EXPECT_GT(outcomes["failed"], 0) << "no fault reached the change";
      break;
    }
  }
}

std::string SweepName(const testing::TestParamInfo<std::tuple<Change, bool, const char*, bool>>& info) {
  const Change change = std::get<0>(info.param);
  return std::string(change == Change::Insert ? "Insert" : change == Change::Update ? "Update" : "Delete") +
         (std::get<1>(info.param) ? "FromTheFaultOn" : "") +
         (std::string(std::get<2>(info.param)) == "WAL" ? "Wal" : "");
}

INSTANTIATE_TEST_SUITE_P(Changes, FaultSweep,
                         testing::Combine(testing::Values(Change::Insert, Change::Update, Change::Delete),
                                          testing::Bool(), testing::Values("DELETE", "WAL"), testing::Values(false)),
                         SweepName);
INSTANTIATE_TEST_SUITE_P(ShortReads, FaultSweep,
                         testing::Combine(testing::Values(Change::Insert, Change::Update, Change::Delete),
                                          testing::Values(false), testing::Values("DELETE", "WAL"),
                                          testing::Values(true)),
                         SweepName);
