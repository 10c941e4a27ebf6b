// The window while the server does not answer (its process for our connection stopped with
// kill -STOP): the error box comes within 15 s, the window repaints meanwhile, and nothing but
// painting runs: no input, no timer, no queued work reaches the data during the wait. Skips
// without a test server.
#include <signal.h>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "child_process.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/controls/nav_button.h"
#include "data/core/table.h"
#include "engine/alias_config.h"
#include "engine/postgres/pg_session.h"
#include "engine/wait_hook.h"
#include "modal_box_watcher.h"
#include "support/pg_server.h"
#include "xvfb_server.h"

namespace app_testing {
namespace {

using Clock = std::chrono::steady_clock;
using controls::TNavigateBtn;
using namespace std::chrono_literals;

constexpr const char* kAlmazi =
    "CREATE TABLE almazi (id integer PRIMARY KEY, name varchar(30), year_1 integer);"
    "INSERT INTO almazi VALUES (1, 'Hope', 1666), (2, 'Cullinan', 1905), (3, 'Regent', 1698)";

// Counts the paint events a widget gets while the engine waits.
class PaintCounter : public QObject {
 public:
  int whileWaiting = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && engine::waitingOnServer()) {
      ++whileWaiting;
    }
    return false;
  }
};

class ServerWaitInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
    alias_.emplace("STANDARD2");
    alias_->exec(kAlmazi);
    form_ = std::make_unique<app::TForm1>();
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    appHook_ = engine::setWaitHook({});
  }
  void TearDown() override {
    if (frozen_ > 0) {
      kill(frozen_, SIGCONT);
    }
    if (appHook_) {
      engine::setWaitHook(appHook_);
    }
    form_.reset();
  }

  // Stops the server process of the window's connection.
  void Freeze() {
    const auto session = engine::PgSession::forAlias(engine::resolveAlias("STANDARD2"));
    frozen_ = std::stoi(session->exec("SELECT pg_backend_pid()").text(0, 0));
    ASSERT_EQ(kill(frozen_, SIGSTOP), 0);
  }

  std::optional<testing_support::PgAlias> alias_;
  std::unique_ptr<app::TForm1> form_;
  engine::WaitHook appHook_;
  pid_t frozen_ = 0;
};

TEST_F(ServerWaitInWindow, TheBoxComesWithinTheDeadlineAndOnlyPaintingRunsMeanwhile) {
  app::TForm1& form = *form_;
  ASSERT_EQ(form.Table1->FieldByName("NAME")->DisplayText(), "Hope");
  ASSERT_NO_FATAL_FAILURE(Freeze());

  // A timer of ours, as the navigator's repeat and the background count are.
  int firedWhileWaiting = 0;
  int fired = 0;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++fired;
    firedWhileWaiting += engine::waitingOnServer() ? 1 : 0;
  });
  PaintCounter paints;
  form.DBGrid1->viewport()->installEventFilter(&paints);

  // Once the wait is under way: the timer started, a click on Next and a key that moves, and a
  // repaint asked for; then the application's own hook.
  int hookCalls = 0;
  engine::setWaitHook([&] {
    if (++hookCalls == 1) {
      timer.start(0);
      QTest::mouseClick(form.DBNavigator1->Button(TNavigateBtn::nbNext), Qt::LeftButton);
      QTest::keyClick(form.DBGrid1, Qt::Key_Down);
      form.DBGrid1->viewport()->update();
    }
    appHook_();
  });

  const Clock::time_point start = Clock::now();
  Clock::duration untilBox{};
  ModalBoxWatcher boxes([&] { untilBox = Clock::now() - start; });
  QTest::mouseClick(form.DBNavigator1->Button(TNavigateBtn::nbRefresh), Qt::LeftButton);

  ASSERT_EQ(boxes.Seen().size(), 1u);
  const QString text = boxes.Seen().front().text;
  EXPECT_TRUE(text.contains("The server does not answer")) << text.toStdString();
  EXPECT_TRUE(text.contains("Nothing was changed.")) << text.toStdString();
  EXPECT_LT(untilBox, 15s);
  EXPECT_GT(hookCalls, 100);
  EXPECT_GE(paints.whileWaiting, 1) << "the grid repainted during the wait";
  EXPECT_EQ(firedWhileWaiting, 0);
  EXPECT_EQ(form.Table1->FieldByName("NAME")->DisplayText(), "Hope") << "the click and the key did not move it";
  QTest::qWait(50);
  EXPECT_EQ(fired, 1) << "the timer fires after the wait";

  // The server answers again: the next click connects again and moves.
  kill(frozen_, SIGCONT);
  frozen_ = 0;
  QTest::mouseClick(form.DBNavigator1->Button(TNavigateBtn::nbNext), Qt::LeftButton);
  EXPECT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(form.Table1->FieldByName("NAME")->DisplayText(), "Cullinan");
}

// The built program on an X server of the test's own, its window taken off the screen and put
// back (as a window passing over it does) while its connection waits: the pixels read back from
// the X server are the window's again before the box comes, so it repainted during the wait.
class ServerWaitUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) {
      GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick's import";
    }
    server_ = std::make_unique<XvfbServer>(15s);
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    alias_.emplace("STANDARD2");
    alias_->exec(kAlmazi);
    // A login role of the program's own, by which its server process is told from the others.
    role_ = "almazi_wait_" + std::to_string(getpid());
    const std::string password = "pw" + std::to_string(getpid());
    testing_support::PgExec("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + password + "'");
    alias_->exec("GRANT USAGE ON SCHEMA " + alias_->schema() + " TO " + role_ + "; GRANT ALL ON almazi TO " + role_);
    std::filesystem::create_directory(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{ALMAZI_BIN_DIR "/almazi"},
                                              EnvironmentChanges{{"DISPLAY", server_->Display()},
                                                                 {"DBENGINE_CONFIG", alias_->config().string()},
                                                                 {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                                                 {"PGUSER", role_},
                                                                 {"PGPASSWORD", password},
                                                                 {"QT_QPA_PLATFORM", std::nullopt}},
                                              dir_ / "stdout", dir_ / "stderr");
  }
  void TearDown() override {
    if (frozen_ > 0) {
      kill(frozen_, SIGCONT);
    }
    program_.reset();
    if (!role_.empty()) {
      for (int i = 0; i < 50 && Backend() != 0; ++i) {
        std::this_thread::sleep_for(100ms);
      }
      alias_->exec("DROP OWNED BY " + role_);
      testing_support::PgExec("DROP ROLE " + role_);
    }
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"DISPLAY", server_->Display()}}, 10s).output;
  }
  // The first visible window whose name matches, waited for up to `timeout` ("" when none came).
  std::string WaitForWindow(const std::string& namePattern, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
      const std::string found = Xdotool({"search", "--onlyvisible", "--name", namePattern});
      if (!found.empty()) {
        return found.substr(0, found.find('\n'));
      }
      std::this_thread::sleep_for(100ms);
    } while (Clock::now() < deadline);
    return {};
  }
  // The window's place on the screen, as X, Y, WIDTH and HEIGHT.
  std::vector<int> Geometry(const std::string& window) {
    std::istringstream shell(Xdotool({"getwindowgeometry", "--shell", window}));
    std::vector<int> g(4, 0);
    for (std::string line; std::getline(shell, line);) {
      const std::string value = line.substr(line.find('=') + 1);
      for (const auto& [key, at] :
           {std::pair{"X=", 0}, std::pair{"Y=", 1}, std::pair{"WIDTH=", 2}, std::pair{"HEIGHT=", 3}}) {
        if (line.rfind(key, 0) == 0) {
          g[at] = std::stoi(value);
        }
      }
    }
    return g;
  }
  // The screen's pixels in that place, read from the X server.
  std::string Pixels(const std::vector<int>& g) {
    const std::filesystem::path file = dir_ / "grab.rgb";
    RunCommand(
        {"import", "-window", "root", "-crop",
         std::to_string(g[2]) + "x" + std::to_string(g[3]) + "+" + std::to_string(g[0]) + "+" + std::to_string(g[1]),
         "+repage", "-depth", "8", "rgb:" + file.string()},
        {{"DISPLAY", server_->Display()}}, 10s);
    return ReadFile(file);
  }
  // The server process of the program's connection, 0 when it has none.
  pid_t Backend() {
    const std::string pid = testing_support::PgExec("SELECT pid FROM pg_stat_activity WHERE usename = '" + role_ + "'");
    return pid.empty() ? 0 : std::stoi(pid);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<XvfbServer> server_;
  std::optional<testing_support::PgAlias> alias_;
  std::string role_;
  std::unique_ptr<ChildProcess> program_;  // ends before the server
  pid_t frozen_ = 0;
};

// The share of the bytes that two grabs of one size have in common.
double Same(const std::string& a, const std::string& b) {
  if (a.empty() || a.size() != b.size()) {
    return 0;
  }
  size_t same = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    same += a[i] == b[i] ? 1 : 0;
  }
  return static_cast<double>(same) / static_cast<double>(a.size());
}

TEST_F(ServerWaitUnderX, TheWindowRepaintsWhileTheServerDoesNotAnswerAndTheBoxComesWithin15Seconds) {
  const std::string window = WaitForWindow("^Form1$", 20s);
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "stderr");
  std::this_thread::sleep_for(1s);  // its first paint done
  const std::vector<int> place = Geometry(window);
  const std::string before = Pixels(place);
  ASSERT_FALSE(before.empty());

  frozen_ = Backend();
  ASSERT_GT(frozen_, 0);
  ASSERT_EQ(kill(frozen_, SIGSTOP), 0);
  // A move in the grid: the query runs again on the server, which does not answer.
  Xdotool({"windowfocus", "--sync", window});
  const Clock::time_point start = Clock::now();
  Xdotool({"key", "Down"});
  std::this_thread::sleep_for(1500ms);
  Xdotool({"windowunmap", "--sync", window});
  std::this_thread::sleep_for(300ms);
  Xdotool({"windowmap", "--sync", window});
  std::this_thread::sleep_for(1500ms);
  const std::string during = Pixels(place);
  const Clock::duration grabbedAt = Clock::now() - start;
  ASSERT_LT(grabbedAt, std::chrono::seconds(engine::kAnswerTimeoutSeconds)) << "the wait was over before the grab";
  EXPECT_EQ(WaitForWindow("^Almazi$", 0s), "") << "no box yet: the wait is still under way";
  EXPECT_GT(Same(before, during), 0.97) << "the window was repainted during the wait";

  const std::string box = WaitForWindow("^Almazi$", 16s);
  const Clock::duration untilBox = Clock::now() - start;
  ASSERT_FALSE(box.empty()) << ReadFile(dir_ / "stderr");
  EXPECT_LT(untilBox, 15s);
  kill(frozen_, SIGCONT);
  frozen_ = 0;
  Xdotool({"windowfocus", "--sync", box});
  Xdotool({"key", "Return"});
  EXPECT_FALSE(program_->WaitFor(0ms).has_value()) << "the program goes on";
}

}  // namespace
}  // namespace app_testing
