#include "app/form_accessible.h"

#include <QAccessibleWidget>

#include "app/Unit1.h"
#include "app/forms/panel.h"

namespace app {

namespace {

QAccessibleInterface* FormAccessible(const QString& /*key*/, QObject* object) {
  if (auto* form = qobject_cast<TForm1*>(object)) {
    return new QAccessibleWidget(form, QAccessible::Window);
  }
  if (auto* panel = qobject_cast<TPanel*>(object)) {
    return new QAccessibleWidget(panel, QAccessible::Pane);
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
