// Errors that end an event while the message loop runs, handed to the reporter where Qt called
// us: the box, EAbort, the mouse grab, and the window and focus afterwards; and an error that
// escapes into Qt's frames.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "qt_printers.h"

#include <functional>
#include <stdexcept>

#include "data/controls/error_reporter.h"
#include "data/core/exceptions.h"
#include "data/core/require.h"
#include "modal_box_watcher.h"

namespace app_testing {
namespace {

// A dialog with a title and a close button, and no minimise or maximise button.
bool IsPlainDialog(Qt::WindowFlags flags) {
  return flags.testFlag(Qt::Dialog) && flags.testFlag(Qt::CustomizeWindowHint) &&
         flags.testFlag(Qt::WindowCloseButtonHint) && !flags.testFlag(Qt::WindowMinimizeButtonHint) &&
         !flags.testFlag(Qt::WindowMaximizeButtonHint);
}

TEST(MessageLoop, AnErrorShowsTheBoxThenTheWindowAndFocusComeBack) {
  QWidget window;
  auto* first = new QLineEdit(&window);
  auto* second = new QLineEdit(&window);
  second->move(0, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const struct {
    std::function<void()> raise;
    QString text;
  } cases[] = {
      {[] { throw core::EDatabaseError("Table1: x)"); }, "Table1: x)"},
      {[] {
         throw core::EDBEngineError(engine::EngineError(engine::kErrRecordLocked, "Record locked by another user"));
       },
       "Record locked by another user."},
      {[] { throw std::runtime_error("x1"); }, "x1."},
      {[] { throw core::EConvertError("'<b>x</b>' is not a date"); }, "'<b>x</b>' is not a date."},
  };
  for (const auto& c : cases) {
    second->setFocus();
    first->grabMouse();
    QWidget* grabberWhileUp = first;
    ModalBoxWatcher boxes([&] { grabberWhileUp = QWidget::mouseGrabber(); });
    QTimer::singleShot(0, [&] { controls::Guarded(c.raise); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Seen().empty(); }, 5000));
    EXPECT_EQ(boxes.Seen()[0].title, QApplication::applicationName());
    EXPECT_EQ(boxes.Seen()[0].text, c.text);
    EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Seen()[0].format, Qt::PlainText) << "shown as written, never as markup";
    EXPECT_TRUE(IsPlainDialog(boxes.Seen()[0].flags));
    EXPECT_EQ(grabberWhileUp, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), second);
  }
}

TEST(MessageLoop, EAbortEndsTheEventWithoutABox) {
  ModalBoxWatcher boxes;
  bool later = false;
  QTimer::singleShot(0, [] { controls::Guarded([] { throw core::EAbort(); }); });
  QTimer::singleShot(50, [&] { later = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
}

// The last resort: a handler that lets an error out into Qt is a fault. A checked build stops on
// it with the error's text; a release build still shows it in the box.
TEST(MessageLoop, AnErrorEscapingIntoQtStopsACheckedBuildAndIsShownOtherwise) {
  const auto escape = [] {
    QTimer::singleShot(0, [] { throw core::EDatabaseError("Table1: escaped"); });
    QTest::qWait(200);
  };
  if (ALMAZI_CHECKED) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(escape(), "escaped an event handler into Qt: .*Table1: escaped");
    return;
  }
  ModalBoxWatcher boxes;
  QTimer::singleShot(0, [] { throw core::EDatabaseError("Table1: escaped"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Seen().empty(); }, 5000));
  EXPECT_EQ(boxes.Seen()[0].text, "Table1: escaped.");
}

}  // namespace
}  // namespace app_testing
