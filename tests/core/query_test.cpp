// TQuery on the window's table: when it runs, what it holds, and how it follows Table1.
#include "data/core/query.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/exceptions.h"
#include "data/core/table.h"
#include "engine/engine_error.h"
#include "support/almazi_table.h"

using core::TDataSet;
using testing_support::ExecSql;
using Log = std::vector<std::string>;

namespace {

// With the years in kYears only 1900 and 2000 pass the strict test, so 1850 itself is left out;
// the tests expect the first match to be the record with ID 2.
constexpr const char* kQuery = "Select * from ALMAZI where YEAR_1>1850";

// A control's link that notes, for every change it hears, how often the query had run by then.
class ControlLink : public core::TDataLink {
 public:
  // Holds references to the query and the log, so both must outlive the link; in Window they are
  // declared before grid and navigator and so are built first.
  ControlLink(std::string tag, const core::TQuery& query, Log& log) : tag_(std::move(tag)), query_(query), log_(log) {}
  // Marks the link as a control; ItsLinkHearsEachChangeBeforeTheControls shows that such links
  // hear a change only after the query has rerun.
  bool IsControl() const override { return true; }

 protected:
  void EditingChanged() override { Hear("editing"); }
  // A non-null field means one field changed and is logged as "field"; null means the whole
  // record, logged as "record".
  void RecordChanged(core::TField* field) override { Hear(field != nullptr ? "field" : "record"); }

 private:
  // Each entry reads tag:what@runs; "grid:record@2" after a Next means the run from Open plus the
  // rerun for the move had both happened before the grid heard it.
  void Hear(const std::string& what) { log_.push_back(tag_ + ":" + what + "@" + std::to_string(query_.Executions())); }
  std::string tag_;
  const core::TQuery& query_;
  Log& log_;
};

// Table1, DataSource1 and Query1 on STANDARD2 as the window wires them: the grid's and the
// navigator's links attach to DataSource1 before the query's.
struct Window {
  // The query is attached to the source last, after grid and navigator, which is the order the
  // wiring comment above describes.
  explicit Window(const std::vector<std::string>& years, const std::string& sql = kQuery)
      : grid("grid", query, log), navigator("nav", query, log) {
    testing_support::WriteAlmazi(folder / "Almazi.db", years);
    table.SetDatabaseName("STANDARD2");
    table.SetTableName("Almazi.db");
    source.SetDataSet(&table);
    query.SetDatabaseName("STANDARD2");
    query.SetSQL(sql);
    grid.SetDataSource(&source);
    navigator.SetDataSource(&source);
    query.SetDataSource(&source);
  }
  void Open() {
    table.Open();
    query.Open();
    // Clears what opening logged, so that each test sees only the notifications of its own steps.
    log.clear();
  }
  // How many times the query runs during `action`.
  std::uint64_t RunsDuring(const std::function<void()>& action) {
    // Counts by difference, so runs made before the action, such as the one from Open, are not
    // included.
    const std::uint64_t before = query.Executions();
    action();
    return query.Executions() - before;
  }
  // std::get throws std::bad_variant_access if ID does not hold an int64, for example when no
  // record is current.
  std::int64_t Id(const TDataSet& ds) const { return std::get<std::int64_t>(ds.FieldByName("ID")->Value()); }

  testing_support::AliasFolder folder{"STANDARD2"};
  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  core::TQuery query{"Query1"};
  Log log;
  ControlLink grid, navigator;
};

const std::vector<std::string> kYears = {"1800", "1900", "1850", "2000", "1700"};

// Runs `f`, which must raise an exception of type E, and returns its message.
template <typename E, typename F>
std::string Raised(F&& f) {
  // Only E is caught; any other exception leaves the helper and fails the test on its own, and no
  // exception at all gives ADD_FAILURE and an empty string.
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

// A client whose own engine call fails as the dataset closes.
class FailingOnClose : public core::TDataLink {
 protected:
  // Throws only when the data set is no longer active, so Open passes and only the close inside
  // the destructor meets the error.
  void ActiveChanged() override {
    if (DataSet() != nullptr && !DataSet()->Active()) {
      throw core::EDBEngineError(engine::EngineError(engine::kErrIo, "disk I/O error", "Other.db"));
    }
  }
};

}  // namespace

// Destroying an open query (or table) closes it; an error in closing stays in the destructor.
TEST(Query, AnErrorInClosingDoesNotLeaveTheDestructor) {
  testing_support::AliasFolder folder{"STANDARD2"};
  testing_support::WriteAlmazi(folder / "Almazi.db", kYears);
  // A query and a table, so that the destructor of each kind of data set is tried with the failing
  // client.
  const std::function<std::unique_ptr<TDataSet>()> makers[] = {
      [] {
        auto query = std::make_unique<core::TQuery>("Query1");
        query->SetDatabaseName("STANDARD2");
        query->SetSQL(kQuery);
        return query;
      },
      [] {
        auto table = std::make_unique<core::TTable>("Table1");
        table->SetDatabaseName("STANDARD2");
        table->SetTableName("Almazi.db");
        return table;
      },
  };
  for (const auto& make : makers) {
    std::unique_ptr<TDataSet> ds = make();
    core::TDataSource source("DataSource1");
    source.SetDataSet(ds.get());
    FailingOnClose client;
    client.SetDataSource(&source);
    ds->Open();
    // The reset runs while source and client still exist, so the close inside the destructor
    // notifies the client, which throws.
    EXPECT_NO_THROW(ds.reset());
  }
}

TEST(Query, HoldsTheFirstMatchingRecordReadOnly) {
  Window w(kYears);
  w.Open();
  ASSERT_TRUE(w.query.Active());
  ASSERT_EQ(w.query.FieldCount(), 3);
  EXPECT_EQ(w.query.Fields(2)->FieldName(), "YEAR_1");
  EXPECT_EQ(w.Id(w.query), 2);
  EXPECT_EQ(w.query.FieldByName("NAME")->DisplayText(), "N2");
  EXPECT_FALSE(w.query.CanModify());
  // The message starts with the component's name, here Query1.
  EXPECT_EQ(Raised<core::EDatabaseError>([&] { w.query.Edit(); }), "Query1: Cannot modify a read-only dataset");
  // The single execution is the one from Open; the refused Edit adds none.
  EXPECT_EQ(w.query.Executions(), 1u);
}

TEST(Query, AnEmptyResultStillOpens) {
  // 1700 fails, 1850 is not greater than 1850, and NULL compares as unknown, so no row matches.
  Window w({"1700", "1850", "NULL"});
  w.Open();
  EXPECT_TRUE(w.query.Active());
  EXPECT_TRUE(w.query.IsEmpty());
  EXPECT_EQ(w.query.FieldCount(), 3);
}

TEST(Query, OpenFailsWithAnEngineErrorForAMissingTableOrField) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"no table ALMAZI", "Select * from ALMAZIX where YEAR_1>1850"},
      {"no field YEAR_1", "Select * from ALMAZI where YEAR_2>1850"},
  };
  for (const auto& [name, sql] : cases) {
    SCOPED_TRACE(name);
    Window w(kYears, sql);
    w.table.Open();
    EXPECT_THROW(w.query.Open(), core::EDBEngineError);
    EXPECT_FALSE(w.query.Active());
    // After the failed Open the query is closed, so a move of Table1 does not rerun it.
    EXPECT_EQ(w.RunsDuring([&] { w.table.Next(); }), 0u) << "a closed query is not run";
  }
}

TEST(Query, EachChangeOfTheTableRerunsItOnce) {
  using Step = std::function<void(Window&)>;
  struct Case {
    const char* name;
    Step setup;  // after opening
    Step action;
    std::uint64_t runs;
  };
  auto edit = [](Window& w) { w.table.Edit(); };
  auto change = [](Window& w) {
    w.table.Edit();
    w.table.FieldByName("NAME")->SetEditText("changed");
  };
  auto last = [](Window& w) { w.table.Last(); };
  auto none = [](Window&) {};
  // To the last record by moves, so that EOF is still clear there.
  auto toLast = [](Window& w) { w.table.MoveBy(static_cast<int>(kYears.size()) - 1); };
  const std::vector<Case> cases = {
      {"Next", none, [](Window& w) { w.table.Next(); }, 1},
      {"Prior after Next", [](Window& w) { w.table.Next(); }, [](Window& w) { w.table.Prior(); }, 1},
      {"MoveBy", none, [](Window& w) { w.table.MoveBy(3); }, 1},
      {"Prior with BOF set", none, [](Window& w) { w.table.Prior(); }, 0},
      {"First", last, [](Window& w) { w.table.First(); }, 1},
      {"Last", none, last, 1},
      {"Next at the last record", toLast, [](Window& w) { w.table.Next(); }, 1},
      {"a further Next",
       [&](Window& w) {
         toLast(w);
         w.table.Next();
       },
       [](Window& w) { w.table.Next(); }, 0},
      {"Next after Last", last, [](Window& w) { w.table.Next(); }, 0},
      {"Prior after Next at the end",
       [&](Window& w) {
         toLast(w);
         w.table.Next();
       },
       [](Window& w) { w.table.Prior(); }, 1},
      {"Edit", none, edit, 1},
      {"Edit while editing", edit, edit, 0},
      {"a field's value", edit, [](Window& w) { w.table.FieldByName("NAME")->SetEditText("x"); }, 0},
      {"Post", change, [](Window& w) { w.table.Post(); }, 1},
      {"Cancel", edit, [](Window& w) { w.table.Cancel(); }, 1},
      {"leaving a changed record", change, [](Window& w) { w.table.Next(); }, 2},
      {"leaving an unchanged edit", edit, [](Window& w) { w.table.Next(); }, 2},
      {"Insert", none, [](Window& w) { w.table.Insert(); }, 1},
      {"Append", none, [](Window& w) { w.table.Append(); }, 1},
      {"Delete", none, [](Window& w) { w.table.Delete(); }, 1},
      {"Refresh", none, [](Window& w) { w.table.Refresh(); }, 1},
      {"check browse mode", none, [](Window& w) { w.table.CheckBrowseMode(); }, 0},
      {"moving a field", none, [](Window& w) { w.table.Fields(2)->SetIndex(0); }, 1},
      {"a field's display width", none, [](Window& w) { w.table.Fields(1)->SetDisplayWidth(40); }, 1},
      {"the same display width", none,
       [](Window& w) { w.table.Fields(1)->SetDisplayWidth(w.table.Fields(1)->DisplayWidth()); }, 0},
      {"closing the table", none, [](Window& w) { w.table.Close(); }, 0},
      {"reopening the table", [](Window& w) { w.table.Close(); }, [](Window& w) { w.table.Open(); }, 1},
  };
  // A fresh Window for each case, so no state or run count carries from one case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w(kYears);
    w.Open();
    c.setup(w);
    EXPECT_EQ(w.RunsDuring([&] { c.action(w); }), c.runs);
    // The query stays active after every action, even after Table1 is closed.
    EXPECT_TRUE(w.query.Active());
  }
}

// After our own posts the query's answer comes from the record posted, as a full run gives it.
TEST(Query, AfterOurOwnPostItsAnswerIsThatOfAFullRun) {
  // None of these years passes the filter, so the query starts out empty.
  Window w({"1700", "1850", "1800"});
  w.Open();
  ASSERT_TRUE(w.query.IsEmpty());
  auto post = [&](const char* field, const char* text) {
    w.table.Edit();
    w.table.FieldByName(field)->SetEditText(text);
    w.table.Post();
  };
  auto fullRun = [&] {
    core::TQuery fresh("Fresh");
    fresh.SetDatabaseName("STANDARD2");
    fresh.SetSQL(kQuery);
    fresh.Open();
    return fresh.IsEmpty() ? std::int64_t{0} : w.Id(fresh);
  };
  auto answer = [&] { return w.query.IsEmpty() ? std::int64_t{0} : w.Id(w.query); };
  // Executions counts every rerun, while StatementRuns counts only the times the SQL statement
  // itself ran; the posts below must leave this second count unchanged.
  const std::uint64_t runs = w.query.StatementRuns();
  post("NAME", "renamed");
  EXPECT_EQ(answer(), fullRun());
  w.table.Next();
  // Next moves to the second record; giving it 1851 makes it match, so the answer becomes ID 2
  // without a run of the statement.
  post("YEAR_1", "1851");
  EXPECT_EQ(answer(), 2);
  EXPECT_EQ(answer(), fullRun());
  EXPECT_EQ(w.query.StatementRuns(), runs) << "each post was told from its record";
  // Deleting the record the query held makes the statement run once; the full run then finds no
  // match and returns 0.
  w.table.Delete();
  EXPECT_EQ(answer(), fullRun()) << "the record held left: the statement ran";
  EXPECT_EQ(w.query.StatementRuns(), runs + 1);
}

TEST(Query, AClosedQueryIsNotRerunAndKeepsItsStatement) {
  Window w(kYears);
  w.Open();
  w.query.Close();
  // Close keeps the statement prepared, so the later Open needs no new prepare.
  EXPECT_TRUE(w.query.Prepared());
  EXPECT_EQ(w.RunsDuring([&] {
    w.table.Next();
    w.table.Edit();
    w.table.Cancel();
  }),
            0u);
  EXPECT_FALSE(w.query.Active());
  EXPECT_EQ(w.RunsDuring([&] { w.query.Open(); }), 1u);
}

TEST(Query, ExecSqlRefusesAnOpenQueryAndRunsAClosedOne) {
  Window w(kYears);
  w.Open();
  EXPECT_EQ(w.RunsDuring([&] {
    // The refusal must leave the open result as it was and must not run the statement.
    EXPECT_EQ(Raised<core::EDatabaseError>([&] { w.query.ExecSQL(); }),
              "Query1: Cannot perform this operation on an open dataset");
  }),
            0u);
  EXPECT_TRUE(w.query.Active());
  EXPECT_EQ(w.Id(w.query), 2) << "the result is kept";

  w.query.Close();
  // ExecSQL on the closed query runs it once and leaves it closed, with the statement still
  // prepared.
  EXPECT_EQ(w.RunsDuring([&] { w.query.ExecSQL(); }), 1u);
  EXPECT_FALSE(w.query.Active());
  EXPECT_TRUE(w.query.Prepared());

  // A query never opened prepares for its first execution.
  core::TQuery fresh("Query2");
  fresh.SetDatabaseName("STANDARD2");
  fresh.SetSQL(kQuery);
  // Query2 has never been opened, so ExecSQL has to prepare the statement itself before it can
  // run.
  fresh.ExecSQL();
  EXPECT_EQ(fresh.Executions(), 1u);
  EXPECT_FALSE(fresh.Active());
}

TEST(Query, ItsLinkHearsEachChangeBeforeTheControls) {
  Window w(kYears);
  // A control attached after the query still hears after it: controls come second.
  ControlLink late("late", w.query, w.log);
  // Attached after the query's link, so attaching order alone would put it after the query.
  late.SetDataSource(&w.source);
  w.Open();
  w.table.Next();
  // All three entries carry @2, so the rerun came before every control; the controls hear in
  // reverse order of attaching: late, then nav, then grid.
  EXPECT_EQ(w.log, (Log{"late:record@2", "nav:record@2", "grid:record@2"}));
}

TEST(Query, AFailedRerunEndsTheBroadcastAndLeavesTheQueryClosed) {
  // The query reads a table of its own, so that dropping it breaks the query and not Table1.
  Window w(kYears, "select * from OTHER");
  ExecSql(w.folder / "Other.db", "CREATE TABLE OTHER (X INTEGER); INSERT INTO OTHER VALUES (1)");
  w.Open();
  ExecSql(w.folder / "Other.db", "DROP TABLE OTHER");

  // The rerun for the move fails, and its engine error comes out of Next.
  EXPECT_THROW(w.table.Next(), core::EDBEngineError);
  EXPECT_EQ(w.Id(w.table), 2) << "the move stands";
  // The failed rerun closes the query, and the broadcast stops before it reaches the controls.
  EXPECT_FALSE(w.query.Active());
  EXPECT_TRUE(w.log.empty()) << "the controls did not hear the move";

  const std::uint64_t runs = w.query.Executions();
  w.table.Next();
  w.table.Insert();
  // The Next and the Insert that follow do not try the closed query again.
  EXPECT_EQ(w.query.Executions(), runs) << "a closed query is not re-run";
  // The grid hears last, so its entry is the final one, carrying the run count frozen at the
  // failure.
  EXPECT_EQ(w.log.back(), "grid:record@" + std::to_string(runs)) << "the controls hear again";
}

TEST(Query, AFailedRerunAfterAStateChangeKeepsTheNewState) {
  Window w(kYears, "select * from OTHER");
  ExecSql(w.folder / "Other.db", "CREATE TABLE OTHER (X INTEGER)");
  w.Open();
  ExecSql(w.folder / "Other.db", "ALTER TABLE OTHER RENAME TO GONE");

  // Renaming OTHER breaks the query, so the rerun that Insert triggers fails after the state has
  // already changed.
  EXPECT_THROW(w.table.Insert(), core::EDBEngineError);
  EXPECT_EQ(w.table.State(), core::TDataSetState::dsInsert);
  EXPECT_FALSE(w.query.Active());
  // The edit state change reached the controls; the data set change that failed did not.
  EXPECT_EQ(w.log, (Log{"nav:editing@1", "grid:editing@1"}));
}

TEST(Query, AnOpenQueryDoesNotHoldUpAPostInAnotherProcess) {
  Window w(kYears);
  w.Open();
  w.table.Next();
  ASSERT_TRUE(w.query.Active());

  const auto start = std::chrono::steady_clock::now();
  // The child writes through its own TTable in a separate process, against the file the parent is
  // still reading through the open query.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    try {
      core::TTable other("Table2");
      other.SetDatabaseName("STANDARD2");
      other.SetTableName("Almazi.db");
      other.Open();
      other.Edit();
      other.FieldByName("NAME")->SetEditText("posted");
      other.Post();
      code = 0;
    } catch (...) {
    }
    // _exit leaves without running the test framework's exit handlers or static destructors in the
    // copied process; exit code 0 means the post succeeded.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The measured time also covers the fork and the child's whole open, edit and post, not only its
  // wait for locks.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process could not post";
  // A statement left stepped would make the writer wait out its busy timeout (seconds).
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  EXPECT_EQ(testing_support::QueryText(w.folder / "Almazi.db", "select NAME from ALMAZI where ID = 1"), "posted");

  // Refresh rereads Table1, and the query reruns once and stays open, so the parent can still read
  // after the other process's write.
  EXPECT_EQ(w.RunsDuring([&] { w.table.Refresh(); }), 1u);
  EXPECT_TRUE(w.query.Active());
}
