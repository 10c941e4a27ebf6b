// Several users on one server table: record locks between client processes, a killed
// client's locks released, a lost connection survived, a table refused for lack of rights (lost updates:
// dataset_flags_test). Skips without a test server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "data/core/exceptions.h"
#include "data/core/query.h"
#include "dataset_fixture.h"

using core::TDataSetState;
using testing_support::Driver;
using testing_support::TableFixture;

namespace {

class ServerTable : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
    f_.emplace(3, testing_support::kTwoColumns, Driver::Postgres);
  }
  TableFixture& f() { return *f_; }

  // The engine error text of an action, or "(no error)".
  static std::string engineError(const std::function<void()>& action) {
    try {
      action();
    } catch (const core::EDBEngineError& e) {
      return e.what();
    }
    return "(no error)";
  }

  // The server process that serves this process's connection to the table's database.
  std::string backendPid() {
    core::TQuery q("Query1");
    q.SetDatabaseName("TESTDB");
    q.SetSQL("SELECT pg_backend_pid()");
    q.Open();
    return q.Fields(0)->DisplayText();
  }

  std::optional<TableFixture> f_;
};

TEST_F(ServerTable, ALockIsSeenByAnotherProcessAndGoesWhenThatProcessIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other client: its own connection, an edit of record 1 held until it is killed.
    core::TTable other("Other");
    other.SetDatabaseName("TESTDB");
    other.SetTableName("T.db");
    char ok = 'n';
    try {
      other.Open();
      other.Edit();
      ok = 'y';
    } catch (...) {
    }
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  f().table().Open();
  EXPECT_NE(engineError([&] { f().table().Edit(); }).find("Record locked by another user."), std::string::npos);
  EXPECT_EQ(f().table().State(), TDataSetState::dsBrowse);

  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The server ends the killed client's session, and its locks with it, once it sees the socket close.
  std::string error;
  for (int i = 0; i < 50; ++i) {
    error = engineError([&] { f().table().Edit(); });
    if (error == "(no error)") {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(error, "(no error)");
  EXPECT_EQ(f().table().State(), TDataSetState::dsEdit);
}

// Pairs of keys that once shared a lock (the low 32 bits of an integer, a 32-bit hash of any
// other key, a float's text cut to six decimals): two users edit one each at the same time.
TEST_F(ServerTable, TwoUsersEditTwoRecordsWhateverTheirKeys) {
  struct KeyPair {
    const char* columns;  // the key's columns, k1 (and k2)
    const char* first;    // the two keys as SQL values, in key order
    const char* second;
  };
  const KeyPair pairs[] = {
      {"k1 bigint", "1", "4294967297"},
      {"k1 bigint", "-1", "4294967295"},
      {"k1 text", "'aklbvs'", "'auacxa'"},
      {"k1 double precision", "0.1234561", "0.1234562"},
      {"k1 integer, k2 text", "1, 'kskhvs'", "1, 'qfwicz'"},
  };
  for (const KeyPair& p : pairs) {
    SCOPED_TRACE(std::string(p.columns) + ": " + p.first + " and " + p.second);
    const std::string key = std::string(p.columns).find("k2") != std::string::npos ? "k1, k2" : "k1";
    f_.emplace(0, std::string("CREATE TABLE T (") + p.columns + ", NAME text, PRIMARY KEY (" + key + "))",
               Driver::Postgres);
    f().exec(std::string("INSERT INTO t VALUES (") + p.first + ", 'a'), (" + p.second + ", 'b')");
    f().addAlias("OTHERDB");
    core::TTable other("Other");
    other.SetDatabaseName("OTHERDB");
    other.SetTableName("T.db");
    f().table().Open();
    other.Open();
    f().table().Edit();
    EXPECT_NE(engineError([&] { other.Edit(); }).find("Record locked by another user."), std::string::npos);
    other.Last();
    EXPECT_EQ(other.FieldByName("NAME")->DisplayText(), "b");
    EXPECT_EQ(engineError([&] { other.Edit(); }), "(no error)");
    EXPECT_EQ(other.State(), TDataSetState::dsEdit);
    other.Close();
    f().table().Close();
  }
}

TEST_F(ServerTable, AnEditSurvivesALostConnectionAndTakesItsLockAgain) {
  f().table().Open();
  f().table().Edit();
  f().table().FieldByName("NAME")->SetEditText("kept");
  const std::string lockId = f().heldLock();
  ASSERT_FALSE(lockId.empty());
  f().exec("SELECT pg_terminate_backend(" + backendPid() + ")");

  // Meanwhile another user took the record's lock: the post connects again, finds the lock
  // taken and says so, writing nothing; the edit keeps the user's values.
  PGconn* other = PQconnectdb(testing_support::PgConninfo(f().schema()).c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, ("SELECT pg_advisory_lock(" + lockId + ")").c_str()));
  EXPECT_NE(engineError([&] { f().table().Post(); }).find("Record locked by another user."), std::string::npos);
  EXPECT_EQ(f().table().State(), TDataSetState::dsEdit);
  EXPECT_EQ(f().name(), "kept");
  EXPECT_EQ(f().fileValue("SELECT name FROM t WHERE id = 1"), "R1");
  PQclear(PQexec(other, "SELECT pg_advisory_unlock_all()"));  // at once, not when its session ends
  PQfinish(other);

  f().table().Post();
  EXPECT_EQ(f().table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f().fileValue("SELECT name FROM t WHERE id = 1"), "kept");
}

TEST_F(ServerTable, ACommitCutOffBeforeItIsStoredFailsAndPostingAgainStoresItOnce) {
  // The client's server process ends itself while committing, before the commit is stored.
  f().exec(
      "CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); RETURN NULL; END $$; "
      "CREATE CONSTRAINT TRIGGER cut AFTER INSERT ON t DEFERRABLE INITIALLY DEFERRED "
      "FOR EACH ROW EXECUTE FUNCTION cut()");
  f().exec("SELECT setval(pg_get_serial_sequence('t', 'id'), 3)");  // the server numbers the new record
  f().table().Open();
  f().table().Append();
  f().table().FieldByName("NAME")->SetEditText("new");
  const std::string lost = engineError([&] { f().table().Post(); });
  EXPECT_NE(lost.find("The connection to the server was lost"), std::string::npos) << lost;
  EXPECT_NE(lost.find("The change was not saved."), std::string::npos) << lost;
  EXPECT_EQ(f().table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(f().fileValue("SELECT count(*) FROM t WHERE name = 'new'"), "0");

  f().exec("DROP TRIGGER cut ON t");
  f().table().Post();
  EXPECT_EQ(f().table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f().fileValue("SELECT count(*) FROM t WHERE name = 'new'"), "1");
}

TEST_F(ServerTable, AStatementThatWaitsTooLongFailsWithATimeoutAndWritesNothing) {
  // Another session holds record 1's row lock (not our record lock) in a transaction it keeps open.
  PGconn* other = PQconnectdb(testing_support::PgConninfo(f().schema()).c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN"));
  PQclear(PQexec(other, "SELECT 1 FROM t WHERE id = 1 FOR UPDATE"));
  f().table().Open();
  core::TQuery settings("Query1");  // on the table's own connection
  settings.SetDatabaseName("TESTDB");
  const struct {
    const char* setting;  // which bound fires, short for the test
    const char* text;
  } bounds[] = {
      {"SET lock_timeout = 5000; SET statement_timeout = 200", "The server did not answer within"},
      {"SET statement_timeout = 5000; SET lock_timeout = 200", "Another program keeps the record busy"},
  };
  for (const auto& bound : bounds) {
    SCOPED_TRACE(bound.setting);
    settings.SetSQL(bound.setting);
    settings.ExecSQL();
    f().table().Edit();
    f().table().FieldByName("NAME")->SetEditText("waited");
    const std::string error = engineError([&] { f().table().Post(); });
    EXPECT_NE(error.find(bound.text), std::string::npos) << error;
    EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
    EXPECT_EQ(f().table().State(), TDataSetState::dsEdit);
    EXPECT_EQ(f().name(), "waited");
    f().table().Cancel();
  }
  PQclear(PQexec(other, "ROLLBACK"));
  PQfinish(other);
  EXPECT_EQ(f().fileValue("SELECT name FROM t WHERE id = 1"), "R1");
  // The session is whole again: the next post goes through.
  f().table().Edit();
  f().table().FieldByName("NAME")->SetEditText("after");
  f().table().Post();
  EXPECT_EQ(f().fileValue("SELECT name FROM t WHERE id = 1"), "after");
}

TEST_F(ServerTable, ATableTheServerRefusesGivesTheServersReasonAndOneItMayOnlyReadOpensReadOnly) {
  // A role of its own that may log in and see the schema, with no right on the table yet.
  const std::string role = "almazi_reader_" + std::to_string(getpid());
  const std::string password = "reader-" + std::to_string(getpid());
  f().exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
  f().exec("GRANT USAGE ON SCHEMA " + f().schema() + " TO " + role);
  const std::string savedUser = testing_support::PgEnv("PGUSER");
  const std::string savedPassword = testing_support::PgEnv("PGPASSWORD");
  setenv("PGUSER", role.c_str(), 1);
  setenv("PGPASSWORD", password.c_str(), 1);

  const std::string refused = engineError([&] { f().table().Open(); });
  EXPECT_NE(refused.find("permission denied"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Ask the server's administrator"), std::string::npos) << refused;
  EXPECT_EQ(refused.find(password), std::string::npos) << refused;
  EXPECT_FALSE(f().table().Active());

  f().exec("GRANT SELECT ON t TO " + role);
  f().table().Open();
  EXPECT_FALSE(f().table().CanModify());
  EXPECT_EQ(f().name(), "R1");
  f().table().Close();

  setenv("PGUSER", savedUser.c_str(), 1);
  setenv("PGPASSWORD", savedPassword.c_str(), 1);
  f().exec("DROP OWNED BY " + role);
  f().exec("DROP ROLE " + role);
}

}  // namespace

// A table past the size counted at open: counted in idle slices, then numbered like a file,
// record numbers found from sampled keys, and a count another user made stale corrected at Refresh.
TEST_F(ServerTable, ALargeTableIsNumberedAfterIdleSlicesAndItsCountCorrectedAtRefresh) {
  f_.emplace(100000, testing_support::kTwoColumns, Driver::Postgres);
  core::TTable& t = f().table();
  t.Open();
  EXPECT_FALSE(t.IsSequenced());
  EXPECT_EQ(t.RecordCount(), -1);
  const auto countInSlices = [&] {
    int slices = 1;
    while (t.DoBackgroundSlice()) {
      ++slices;
    }
    return slices;
  };
  EXPECT_GE(countInSlices(), 5);
  t.Last();
  ASSERT_TRUE(t.IsSequenced());
  EXPECT_EQ(t.RecordCount(), 100000);
  EXPECT_EQ(t.RecNo(), 100000);
  t.SetRecNo(50000);
  EXPECT_EQ(f().name(), "R50000");
  EXPECT_EQ(t.RecNo(), 50000);
  ASSERT_TRUE(t.GotoKey({engine::Value{std::int64_t{77777}}}));
  EXPECT_EQ(t.RecNo(), 77777);

  // Another user deletes ten records near the start and adds three at the end.
  f().exec("DELETE FROM t WHERE id <= 10");
  f().exec("INSERT INTO t (id, name) SELECT x, 'R' || x FROM generate_series(200001, 200003) x");
  t.Refresh();
  countInSlices();
  t.First();
  EXPECT_EQ(t.RecordCount(), 99993);
  t.SetRecNo(50000);
  EXPECT_EQ(f().name(), "R50010");
  EXPECT_EQ(t.RecNo(), 50000);
  // Our own delete moves the numbers after it at once.
  t.SetRecNo(30000);
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 99992);
  t.SetRecNo(50000);
  EXPECT_EQ(f().name(), "R50011");
  t.Last();
  EXPECT_EQ(t.RecNo(), 99992);
  EXPECT_EQ(f().name(), "R200003");
}
