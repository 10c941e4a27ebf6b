// The program's run around Form1: a normal close ends with 0; a failure while Form1 is created
// shows the "Application Error" box, writes its text to standard error and ends with 1.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTimer>

#include "qt_printers.h"

#include <cstdio>

#include "app/Unit1.h"
#include "app/application.h"
#include "app/application_shell.h"
#include "child_process.h"
#include "modal_box_watcher.h"
#include "support/almazi_table.h"

namespace app_testing {
namespace {

// The cast relies on the test's main having made an app::Application before the tests run.
app::Application& TheApplication() { return static_cast<app::Application&>(*QCoreApplication::instance()); }

// Sends this process's standard error to a file while it lives.
class StderrToFile {
 public:
  // Buffered output is flushed first so it lands in the old standard error; the old descriptor is
  // kept in saved_, the file is opened owner-only and moved onto descriptor 2, and its own
  // descriptor is closed since descriptor 2 now holds it.
  explicit StderrToFile(const std::filesystem::path& file) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  // Flushing before the swap puts everything written during the capture into the file, then the
  // saved descriptor takes descriptor 2 back.
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// All widgets are scanned, so a TForm1 that app::Form1 no longer points to is still found.
bool AnyTForm1Exists() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (qobject_cast<app::TForm1*>(widget) != nullptr) {
      return true;
    }
  }
  return false;
}

// Ends the event loops after a while, so that a failing test does not hang; stops with the scope.
class LoopDeadline {
 public:
  explicit LoopDeadline(int milliseconds) {
    timer_.setSingleShot(true);
    // Exit code 99 is one that neither test expects, so a loop ended by the deadline shows up as a
    // failed result instead of a hang.
    QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    timer_.start(milliseconds);
  }

 private:
  QTimer timer_;
};

TEST(RunMainForm, ClosingTheWindowEndsWith0) {
  testing_support::AliasFolder alias("STANDARD2");
  testing_support::WriteAlmazi(alias / "Almazi.db", {"1900"});
  bool shown = false;
  QTimer closer;
  // Polling every 20 ms, the timer closes Form1 only once it is visible, and records that it got
  // that far.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (app::Form1 != nullptr && app::Form1->isVisible()) {
      shown = true;
      app::Form1->close();
    }
  });
  closer.start(20);
  LoopDeadline deadline(20000);
  EXPECT_EQ(app::RunMainForm(TheApplication()), 0);
  EXPECT_TRUE(shown);
  // After a normal close Form1 is cleared and no TForm1 is left behind.
  EXPECT_EQ(app::Form1, nullptr);
  EXPECT_FALSE(AnyTForm1Exists());
}

TEST(RunMainForm, AFailureWhileCreatingForm1ShowsApplicationErrorAndEndsWith1) {
  const struct {
    const char* what;
    std::function<void(const testing_support::AliasFolder&)> prepare;
  } cases[] = {
      {"no table", [](const testing_support::AliasFolder&) {}},
      {"a damaged file",
       [](const testing_support::AliasFolder& a) {
         std::FILE* f = std::fopen((a / "Almazi.db").c_str(), "w");
         std::fputs("this is no database file, only text, but long enough to be looked at", f);
         std::fclose(f);
       }},
      {"the query failing",
       [](const testing_support::AliasFolder& a) {
         // The table lacks the YEAR_1 column, so opening it succeeds and the query fails.
         testing_support::ExecSql(a / "Almazi.db", R"(CREATE TABLE ALMAZI ("ID" INTEGER PRIMARY KEY, "NAME" TEXT);)");
       }},
  };
  // The text must start with the class name, module app_tests, an eight-digit hex address and a
  // period, then a message line ending in a period; the lazy group stops at the first period
  // followed by a line break.
  const QRegularExpression format(
      R"(^Exception (EDBEngineError|EDatabaseError) in module app_tests at ([0-9A-F]{8})\.\r\n(.+?\.)\r\n)",
      QRegularExpression::DotMatchesEverythingOption);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::AliasFolder alias("STANDARD2");
    c.prepare(alias);
    // It starts true so that a box never seen, and thus the callback never run, still fails the
    // check.
    bool formWhileUp = true;
    ModalBoxWatcher boxes([&] { formWhileUp = app::Form1 != nullptr || AnyTForm1Exists(); });
    LoopDeadline deadline(20000);
    int result = -1;
    {
      // The capture ends with its scope, so standard error is restored and flushed before the file
      // is read.
      StderrToFile capture(alias / "stderr");
      result = app::RunMainForm(TheApplication());
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(app::Form1, nullptr);
    EXPECT_FALSE(formWhileUp);
    const QString written = QString::fromLocal8Bit(ReadFile(alias / "stderr"));
    const QRegularExpressionMatch match = format.match(written);
    EXPECT_TRUE(match.hasMatch()) << written.toStdString();
    // An all-zero address would mean no address was given.
    EXPECT_NE(match.captured(2), "00000000");
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].title, "Application Error");
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen()[0].modality, Qt::ApplicationModal);
    EXPECT_EQ(boxes.Seen()[0].format, Qt::PlainText);
    // The box has neither a minimise nor a maximise button.
    EXPECT_FALSE(boxes.Seen()[0].flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(boxes.Seen()[0].flags.testFlag(Qt::CustomizeWindowHint));
    // Qt's own warnings may follow on standard error.
    EXPECT_EQ(boxes.Seen()[0].text, match.captured(0).remove(u'\r'));
  }
}

}  // namespace
}  // namespace app_testing
