/*
 * Gives screen readers an interface for the navigator bar and for each of its buttons, through a
 * factory that InstallNavigatorAccessible registers with Qt once per process. The bar is reported
 * as a tool bar. Each button is reported as a button whose name falls back to a fixed text for its
 * kind, whose pressed state follows the button's IsDown, and which offers a single press action
 * only while enabled. Pressing forwards to the parent TDBNavigator's BtnClick through a queued
 * call.
 */
#include "data/controls/navigator_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <array>
#include <mutex>

#include "data/controls/db_navigator.h"
#include "data/controls/nav_button.h"

namespace controls {
namespace {

// Indexed by the enum's value, so the entries must follow TNavigateBtn's order; listing more than
// kNavigateBtnCount names fails to compile.
constexpr std::array<const char*, kNavigateBtnCount> kNames = {
    "First record",  "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

class TNavButtonAccessible : public QAccessibleWidget {
 public:
  explicit TNavButtonAccessible(TNavButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  // A name set on the widget takes precedence; only an empty one is replaced by the kind's fixed
  // name.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return NavButtonAccessibleName(Button()->Kind());
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    // The base state is kept, with only the pressed flag taken from the button's own down state.
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = Button()->IsDown();
    return s;
  }

  QStringList actionNames() const override {
    // A disabled button offers no action, so a reader has nothing to press.
    return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
  }

  // Clicks as the mouse does, from the event loop, so that the action's errors are reported as
  // any click's are and a reader's request returns at once.
  void doAction(const QString& name) override {
    // The navigator is the button's parent widget. An unknown action name, a button with another
    // parent, or a disabled button does nothing.
    auto* navigator = qobject_cast<TDBNavigator*>(widget()->parentWidget());
    if (name != pressAction() || navigator == nullptr || !widget()->isEnabled()) {
      return;
    }
    // The kind is read now and captured by value, so the queued call never touches the button.
    // Because the navigator is the call's context object, Qt drops the call if the navigator is
    // destroyed first.
    const TNavigateBtn kind = Button()->Kind();
    QMetaObject::invokeMethod(
        navigator, [navigator, kind] { navigator->BtnClick(kind); }, Qt::QueuedConnection);
  }

 private:
  TNavButton* Button() const { return static_cast<TNavButton*>(widget()); }
};

// The class name must match exactly before the qobject_cast, so a subclass with its own class name
// falls through. Returning nullptr leaves the object to Qt's other factories.
QAccessibleInterface* NavigatorFactory(const QString& className, QObject* object) {
  // The bar itself: a tool bar of its buttons, not a filler.
  if (className == QLatin1String(TDBNavigator::staticMetaObject.className())) {
    if (auto* navigator = qobject_cast<TDBNavigator*>(object)) {
      return new QAccessibleWidget(navigator, QAccessible::ToolBar, QStringLiteral("Record navigator"));
    }
  }
  if (className == QLatin1String(TNavButton::staticMetaObject.className())) {
    if (auto* button = qobject_cast<TNavButton*>(object)) {
      return new TNavButtonAccessible(button);
    }
  }
  return nullptr;
}

}  // namespace

// The enum's underlying value is the index into kNames.
QString NavButtonAccessibleName(TNavigateBtn button) { return QString::fromLatin1(kNames[static_cast<int>(button)]); }

void InstallNavigatorAccessible() {
  // call_once means repeated calls, even from several threads, install the factory a single time.
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(NavigatorFactory); });
}

}  // namespace controls
