// The window while the server does not answer (its process for our connection stopped with
// kill -STOP): the error box comes within 15 s, the window repaints meanwhile, and nothing but
// painting runs: no input, no timer, no queued work reaches the data during the wait. Skips
// without a test server.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/controls/nav_button.h"
#include "data/core/table.h"
#include "engine/alias_config.h"
#include "engine/postgres/pg_session.h"
#include "engine/wait_hook.h"
#include "modal_box_watcher.h"
#include "support/pg_server.h"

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

}  // namespace
}  // namespace app_testing
