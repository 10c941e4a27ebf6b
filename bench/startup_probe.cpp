// The main window as the program starts it, reporting on stdout the monotonic clock (seconds)
// when the grid has first painted and when the table's background count is done; then it
// quits. bench/startup_under_xvfb.py launches it and takes the differences.
#include <time.h>

#include <QEvent>
#include <QTimer>
#include <cstdio>

#include "app/Unit1.h"
#include "app/application.h"
#include "data/controls/db_grid.h"
#include "data/controls/idle_work.h"

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen) {
      seen = true;
      // After this paint has been drawn and flushed.
      QTimer::singleShot(0, [] { std::printf("painted %.6f\n", Now()); });
      auto* poll = new QTimer(this);
      connect(poll, &QTimer::timeout, [] {
        if (!app::Form1->IdleWork()->WorkRemains()) {
          std::printf("counted %.6f\n", Now());
          std::fflush(stdout);
          QCoreApplication::quit();
        }
      });
      poll->start(2);
    }
    return false;
  }
  bool seen = false;
};

}  // namespace

int main(int argc, char** argv) {
  app::Application::PrepareEnvironment();
  app::Application application(argc, argv);
  std::printf("started %.6f\n", Now());
  app::Form1 = new app::TForm1();
  FirstPaint probe;
  app::Form1->DBGrid1->installEventFilter(&probe);
  app::Form1->show();
  application.exec();
  delete app::Form1;
  app::Form1 = nullptr;
  return 0;
}
