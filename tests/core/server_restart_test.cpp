// The test server stopped and started under an edit in progress, and commits whose answer is
// lost. These run alone (RUN_SERIAL): they stop the server or hold every commit on it, which the
// other server tests would feel too. Skip without a test server of our own.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "dataset_fixture.h"

using core::TDataSetState;
using testing_support::Driver;
using testing_support::PgEnv;
using testing_support::TableFixture;

namespace {

std::string EngineError(const std::function<void()>& action) {
  try {
    action();
  } catch (const core::EDBEngineError& e) {
    return e.what();
  }
  return "(no error)";
}

// Starts or stops the server through the script that started it.
bool ServerCtl(const std::string& what) { return std::system((PgEnv("ALMAZI_PG_CTL") + " " + what).c_str()) == 0; }

class ServerRestart : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable() || PgEnv("ALMAZI_PG_CTL").empty()) {
      GTEST_SKIP() << "no test server of our own (ALMAZI_PG_CTL): scripts/test.sh starts one";
    }
    f_.emplace(3, testing_support::kTwoColumns, Driver::Postgres);
  }
  void TearDown() override {
    if (stopped_) {
      ServerCtl("start");  // never leave the other tests without their server
    }
    if (holding_) {
      ReleaseCommits();
    }
  }
  void Stop() { stopped_ = ServerCtl("stop"); }
  // The server ended as `pg_ctl -m immediate` ends it, or as a crash does: its postmaster gets
  // SIGQUIT, no backend says goodbye and no checkpoint is written. Waits (up to 30 s) until it is gone.
  void StopImmediately() {
    std::ifstream pidFile(testing_support::PgExec("SHOW data_directory") + "/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    ASSERT_GT(postmaster, 0);
    ASSERT_EQ(kill(postmaster, SIGQUIT), 0);
    stopped_ = true;
    for (int i = 0; i < 300 && kill(postmaster, 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(kill(postmaster, 0), 0) << "the server did not stop";
  }
  void Start() { stopped_ = !ServerCtl("start"); }

  // Whether a session other than ours can take the advisory lock `lock` now.
  bool OthersCanLock(const std::string& lock) {
    const bool free = f_->fileValue("SELECT pg_try_advisory_lock(" + lock + ")") == "t";
    return free;  // that session ends with the call, and its lock with it
  }

  // Every commit on the server waits for a standby that never comes: it is stored, but its
  // answer waits until the committing session ends (or commits are released).
  void HoldCommits() {
    testing_support::PgExec("ALTER SYSTEM SET synchronous_standby_names = 'almazi_nobody'");
    testing_support::PgExec("SELECT pg_reload_conf()");
    holding_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // every server process reloads
  }
  // The setting undone; `reload` false leaves it to the next start.
  void ReleaseCommits(bool reload = true) {
    testing_support::PgExec("ALTER SYSTEM RESET synchronous_standby_names");
    if (reload) {
      testing_support::PgExec("SELECT pg_reload_conf()");
    }
    holding_ = false;
  }

  // On another thread: once our commit waits, `action` (with the waiting server process's id).
  // Commits are released should it never wait, so that the post cannot hang.
  std::thread WhenCommitWaits(std::function<void(const std::string&)> action) {
    return std::thread([this, action] {
      for (int i = 0; i < 100; ++i) {
        const std::string pid = testing_support::PgExec(
            "SELECT pid FROM pg_stat_activity WHERE wait_event = 'SyncRep' AND application_name = 'almazi'");
        if (!pid.empty()) {
          action(pid);
          waited_ = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ReleaseCommits();
    });
  }

  // A new record named `name` in insert state; the server numbers it.
  void AppendNamed(const std::string& name) {
    if (!f_->table().Active()) {
      f_->exec("SELECT setval(pg_get_serial_sequence('t', 'id'), 3)");
      f_->table().Open();
    }
    f_->table().Append();
    f_->table().FieldByName("NAME")->SetEditText(name);
  }
  // Posts while commits are held, and `whileWaiting` runs once the commit waits; the post's error.
  std::string PostWhileTheCommitWaits(std::function<void(const std::string&)> whileWaiting) {
    HoldCommits();
    std::thread other = WhenCommitWaits(std::move(whileWaiting));
    const std::string error = EngineError([&] { f_->table().Post(); });
    other.join();
    return error;
  }
  // The server goes down with the commit's answer: there is no one left to ask.
  std::string PostWhileTheServerStopsDuringTheCommit() {
    return PostWhileTheCommitWaits([this](const std::string&) {
      ReleaseCommits(false);
      Stop();
    });
  }

  std::optional<TableFixture> f_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> holding_{false};
  std::atomic<bool> waited_{false};
};

TEST_F(ServerRestart, AnEditOutlivesTheServersRestartAndTakesItsLockAgain) {
  TableFixture& f = *f_;
  f.table().Open();
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("kept");
  const std::string lock = f.heldLock();
  ASSERT_FALSE(lock.empty());
  ASSERT_FALSE(OthersCanLock(lock));

  Stop();
  ASSERT_TRUE(stopped_);
  // The post in progress finds the connection gone; while the server is down the next one
  // cannot reach it. Both leave the edit as the user left it.
  const std::string lost = EngineError([&] { f.table().Post(); });
  EXPECT_NE(lost.find("The connection to the server was lost"), std::string::npos) << lost;
  EXPECT_NE(lost.find("The change was not saved."), std::string::npos) << lost;
  const std::string down = EngineError([&] { f.table().Post(); });
  EXPECT_NE(down.find("Cannot reach the server"), std::string::npos) << down;
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
  EXPECT_EQ(f.name(), "kept");

  Start();
  ASSERT_FALSE(stopped_);
  EXPECT_EQ(f.fileValue("SELECT name FROM t WHERE id = 1"), "R1");  // nothing half-written
  // The next call on the alias's connection connects again and takes the edit's lock at once.
  core::TTable other("Other");
  other.SetDatabaseName("TESTDB");
  other.SetTableName("T.db");
  other.Open();
  EXPECT_FALSE(OthersCanLock(lock));

  f.table().Post();
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.fileValue("SELECT name FROM t WHERE id = 1"), "kept");
  EXPECT_TRUE(OthersCanLock(lock));
}

TEST_F(ServerRestart, ACommitWhoseAnswerIsLostIsPostedWhenTheServerStoredIt) {
  TableFixture& f = *f_;
  AppendNamed("new");
  // The connection breaks after the commit was sent: the server, asked again, has the record.
  const std::string error = PostWhileTheCommitWaits(
      [](const std::string& pid) { testing_support::PgExec("SELECT pg_terminate_backend(" + pid + ")"); });
  ReleaseCommits();
  EXPECT_TRUE(waited_);
  EXPECT_EQ(error, "(no error)");
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "new");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM t WHERE name = 'new'"), "1");
}

TEST_F(ServerRestart, ACommitThatCannotBeCheckedIsCheckedWhenPostedAgainAndStoredOnce) {
  TableFixture& f = *f_;
  AppendNamed("new");
  const std::string unknown = PostWhileTheServerStopsDuringTheCommit();
  ASSERT_TRUE(waited_);
  ASSERT_TRUE(stopped_);
  EXPECT_NE(unknown.find("whether it was stored could not be checked"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("Post again once the server can be reached"), std::string::npos) << unknown;
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(f.name(), "new");

  // While the server is down, posting again still cannot tell, and stores nothing.
  EXPECT_NE(EngineError([&] { f.table().Post(); }).find("could not be checked"), std::string::npos);
  Start();
  ASSERT_FALSE(stopped_);
  f.table().Post();
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "new");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM t WHERE name = 'new'"), "1");

  // The same again, with the record edited before it is posted again: it was stored, so the
  // edited post is refused rather than stored as a second record.
  AppendNamed("other");
  PostWhileTheServerStopsDuringTheCommit();
  Start();
  f.table().FieldByName("NAME")->SetEditText("edited");
  const std::string refused = EngineError([&] { f.table().Post(); });
  EXPECT_NE(refused.find(engine::kTextSavedEarlier), std::string::npos) << refused;
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM t WHERE name IN ('other', 'edited')"), "1");
}

TEST_F(ServerRestart, ACommitThatGetsNoAnswerFailsWithinTheDeadlineAndIsCheckedWhenPostedAgain) {
  TableFixture& f = *f_;
  AppendNamed("new");
  // The commit is stored but its answer never comes: the client gives up at its deadline.
  HoldCommits();
  const auto start = std::chrono::steady_clock::now();
  const std::string unknown = EngineError([&] { f.table().Post(); });
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_NE(unknown.find("The server does not answer"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("whether it was stored cannot be told"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("Post again once the server answers"), std::string::npos) << unknown;
  EXPECT_LT(took, std::chrono::seconds(15));
  EXPECT_EQ(f.table().State(), TDataSetState::dsInsert);

  ReleaseCommits();
  f.table().Post();
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.name(), "new");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM t WHERE name = 'new'"), "1");
}

TEST_F(ServerRestart, TheFirstActionAfterAnImmediateStopAndRestartWorks) {
  TableFixture& f = *f_;
  f.table().Open();
  ASSERT_NO_FATAL_FAILURE(StopImmediately());
  Start();
  ASSERT_FALSE(stopped_);
  // Nothing was under way: every action after the server is back works, the first one too.
  EXPECT_EQ(EngineError([&] { f.table().Next(); }), "(no error)");
  EXPECT_EQ(f.name(), "R2");
  EXPECT_EQ(EngineError([&] { f.table().Refresh(); }), "(no error)");
  EXPECT_EQ(EngineError([&] {
              f.table().Edit();
              f.table().FieldByName("NAME")->SetEditText("after");
              f.table().Post();
            }),
            "(no error)");
  EXPECT_EQ(f.fileValue("SELECT name FROM t WHERE id = 2"), "after");
}

}  // namespace
