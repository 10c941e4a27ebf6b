// The grid and the navigator as Qt's accessibility interfaces present them to a screen reader,
// with accessibility switched on as an assistive technology switches it on, on real table files
// and real key events.
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QAccessible>
#include <QTestAccessibility>
#include <string>
#include <vector>

#include "data/controls/db_navigator.h"
#include "data/controls/navigator_accessible.h"
#include "grid_fixture.h"

using controls::TNavigateBtn;
using grid_testing::GridWindow;

namespace {

class Accessibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QTestAccessibility::initialize();
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  static void TearDownTestSuite() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QTestAccessibility::cleanup();
  }
  void SetUp() override {
    if (!QAccessible::isActive()) {
      GTEST_SKIP() << "this platform has no accessibility";
    }
  }

  // Lets the grid paint, which is when it reports.
  static void Settle() {
    QTest::qWait(20);
    QApplication::processEvents();
  }
};

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

std::string Name(QAccessibleInterface* iface) {
  return iface != nullptr ? iface->text(QAccessible::Name).toStdString() : "(none)";
}

TEST_F(Accessibility, TheNavigatorsButtonsAreNamedButtonsWithTheirEnabledState) {
  GridWindow w(3);
  auto* navigator = new controls::TDBNavigator(w.window.get());
  w.window->layout()->addWidget(navigator);
  navigator->SetDataSource(&w.source);
  Settle();
  const char* const names[] = {"First record",  "Prior record", "Next record", "Last record", "Insert record",
                               "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
  auto enabled = [&] {
    std::string out;
    for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
      QAccessibleInterface* button = Of(navigator->Button(static_cast<TNavigateBtn>(i)));
      out += button->state().disabled ? '.' : 'x';
    }
    return out;
  };
  for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
    QAccessibleInterface* button = Of(navigator->Button(static_cast<TNavigateBtn>(i)));
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(Name(button), names[i]);
    EXPECT_FALSE(button->state().focusable);
    EXPECT_EQ(Of(navigator)->indexOfChild(button), i);
  }
  EXPECT_EQ(enabled(), "..xxxxx..x");

  // Pressed through the reader, Last acts as a click does; the grid keeps the focus.
  QAccessibleInterface* last = Of(navigator->Button(TNavigateBtn::nbLast));
  ASSERT_EQ(last->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Settle();
  EXPECT_EQ(w.Id(), "3");
  EXPECT_EQ(enabled(), "xx..xxx..x");
  EXPECT_TRUE(last->actionInterface()->actionNames().isEmpty());
  EXPECT_TRUE(w.grid->hasFocus());
}

}  // namespace
