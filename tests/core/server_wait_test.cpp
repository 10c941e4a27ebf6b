// A server that stops answering: the server process of our connection stopped (kill -STOP), as a
// network cut or a hung server looks to the client. Each action ends at the client's own deadline
// with our text and what became of the change, the process's wait hook runs all along, and the
// next action once the server answers again works. Skips without a test server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "data/core/exceptions.h"
#include "data/core/query.h"
#include "dataset_fixture.h"
#include "engine/postgres/pg_session.h"
#include "engine/wait_hook.h"

using core::TDataSetState;
using testing_support::Driver;
using testing_support::TableFixture;
using Clock = std::chrono::steady_clock;

namespace {

class ServerNotAnswering : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
    f_.emplace(3, testing_support::kTwoColumns, Driver::Postgres);
    f_->table().Open();
    saved_ = engine::setWaitHook([this] {
      calls_.push_back(Clock::now());
      waitingSeen_ = waitingSeen_ && engine::waitingOnServer();
    });
  }
  void TearDown() override {
    Resume();
    engine::setWaitHook(saved_);
  }

  // Stops the server process of the table's connection; its pid.
  void Freeze() {
    core::TQuery q("Query1");
    q.SetDatabaseName("TESTDB");
    q.SetSQL("SELECT pg_backend_pid()");
    q.Open();
    frozen_ = std::stoi(q.Fields(0)->DisplayText());
    ASSERT_EQ(kill(frozen_, SIGSTOP), 0);
  }
  // Lets it run again, and waits (up to 10 s) until it has noticed that we left and ended.
  void Resume() {
    if (frozen_ == 0) {
      return;
    }
    kill(frozen_, SIGCONT);
    const std::string alive = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(frozen_);
    for (int i = 0; i < 100 && f_->fileValue(alive) != "0"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    frozen_ = 0;
  }

  // Runs `action` against the frozen server: its error text, and how long it took.
  std::string Timed(const std::function<void()>& action, Clock::duration& took) {
    calls_.clear();
    const Clock::time_point start = Clock::now();
    std::string error = "(no error)";
    try {
      action();
    } catch (const core::EDBEngineError& e) {
      error = e.what();
    }
    took = Clock::now() - start;
    calls_.insert(calls_.begin(), start);
    calls_.push_back(Clock::now());
    return error;
  }
  // The longest time the wait went without calling the hook.
  Clock::duration LongestGap() const {
    Clock::duration longest{};
    for (size_t i = 1; i < calls_.size(); ++i) {
      longest = std::max(longest, calls_[i] - calls_[i - 1]);
    }
    return longest;
  }

  std::optional<TableFixture> f_;
  engine::WaitHook saved_;
  std::vector<Clock::time_point> calls_;
  bool waitingSeen_ = true;
  pid_t frozen_ = 0;
};

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST_F(ServerNotAnswering, ARefreshEndsWithinTheDeadlineSayingNothingWasChanged) {
  TableFixture& f = *f_;
  ASSERT_NO_FATAL_FAILURE(Freeze());
  Clock::duration took{};
  const std::string error = Timed([&] { f.table().Refresh(); }, took);
  EXPECT_NE(error.find("The server does not answer"), std::string::npos) << error;
  EXPECT_NE(error.find("Nothing was changed."), std::string::npos) << error;
  EXPECT_NE(error.find("Check that the server runs"), std::string::npos) << error;
  EXPECT_GE(took, seconds(engine::kAnswerTimeoutSeconds) - milliseconds(100));
  EXPECT_LT(took, seconds(15));
  EXPECT_GT(calls_.size(), 100u);  // about every 50 ms
  EXPECT_LT(LongestGap(), milliseconds(300));
  EXPECT_TRUE(waitingSeen_);
  EXPECT_FALSE(engine::waitingOnServer());

  // The server answers again: the next action connects again and works.
  Resume();
  EXPECT_EQ(Timed([&] { f.table().Next(); }, took), "(no error)");
  EXPECT_EQ(f.name(), "R2");
}

TEST_F(ServerNotAnswering, APostEndsWithinTheDeadlineSayingItWasNotSavedAndPostsOnceLater) {
  TableFixture& f = *f_;
  f.table().Edit();
  f.table().FieldByName("NAME")->SetEditText("kept");
  ASSERT_NO_FATAL_FAILURE(Freeze());
  Clock::duration took{};
  const std::string error = Timed([&] { f.table().Post(); }, took);
  EXPECT_NE(error.find("The server does not answer"), std::string::npos) << error;
  EXPECT_NE(error.find("The change was not saved."), std::string::npos) << error;
  EXPECT_LT(took, seconds(15));
  EXPECT_LT(LongestGap(), milliseconds(300));
  EXPECT_EQ(f.table().State(), TDataSetState::dsEdit);
  EXPECT_EQ(f.name(), "kept");

  // The server process runs again, still holding the edit's lock as it wakes: posting again at
  // once takes the lock again on a new connection and makes the change once.
  kill(frozen_, SIGCONT);
  EXPECT_EQ(Timed([&] { f.table().Post(); }, took), "(no error)");
  EXPECT_EQ(f.table().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(f.fileValue("SELECT name FROM t WHERE id = 1"), "kept");
  EXPECT_EQ(f.fileValue("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(frozen_)), "0");
}

}  // namespace
