/*
 * Registers a Qt accessibility factory that gives the main window the window role, and its panels
 * and client-area widgets the pane role. For any other object it returns null, so Qt builds its
 * usual interface.
 */
#include "app/form_accessible.h"

#include <QAccessibleWidget>

#include "app/Unit1.h"
#include "app/forms/form_scroll_area.h"
#include "app/forms/panel.h"

namespace app {

namespace {

// The form's client area: its scroll area, the area's viewport and the widget it scrolls.
bool InClientArea(QWidget* widget) {
  if (qobject_cast<TFormScrollArea*>(widget) != nullptr) {
    return true;
  }
  // Walks up to the window but not into it. The first scroll area met decides, so only that area's
  // viewport and client count, not controls deeper inside.
  for (QWidget* up = widget->parentWidget(); up != nullptr && up != widget->window(); up = up->parentWidget()) {
    if (auto* area = qobject_cast<TFormScrollArea*>(up)) {
      return widget == area->viewport() || widget == area->Client();
    }
  }
  return false;
}

QAccessibleInterface* FormAccessible(const QString& /*key*/, QObject* object) {
  if (auto* form = qobject_cast<TForm1*>(object)) {
    return new QAccessibleWidget(form, QAccessible::Window);
  }
  if (auto* panel = qobject_cast<TPanel*>(object)) {
    return new QAccessibleWidget(panel, QAccessible::Pane);
  }
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget != nullptr && InClientArea(widget)) {
    return new QAccessibleWidget(widget, QAccessible::Pane);
  }
  return nullptr;
}

}  // namespace

void InstallFormAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(&FormAccessible);
    return true;
  }();
  (void)installed;
}

}  // namespace app
