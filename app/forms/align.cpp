/*
 * Stores each control's align rule as a dynamic Qt property and lays out a parent's children by
 * it.
 */
#include "app/forms/align.h"

#include <QRect>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace app {

namespace {
constexpr const char* kAlignProperty = "almaziAlign";

template <typename F>
void ForEachChildControl(const QWidget* parent, F&& f) {
  for (QObject* child : parent->children()) {
    if (auto* control = qobject_cast<QWidget*>(child); control != nullptr && !control->isWindow()) {
      f(control);
    }
  }
}
}  // namespace

void SetAlign(QWidget* control, TAlign align) { control->setProperty(kAlignProperty, static_cast<int>(align)); }

TAlign AlignOf(const QWidget* control) {
  const QVariant value = control->property(kAlignProperty);
  // A control never given a rule reads as alNone.
  return value.isValid() ? static_cast<TAlign>(value.toInt()) : TAlign::alNone;
}

void AlignControls(QWidget* parent, const QRect& clientRect) {
  QRect rest = clientRect;
  ForEachChildControl(parent, [&](QWidget* control) {
    if (AlignOf(control) == TAlign::alBottom) {
      const int height = control->height();
      // QRect's bottom is inclusive. With a 0..528 client and a 97-high control, the control
      // starts at 528 + 1 - 97 = 432 and rest's bottom becomes 431, leaving 432 rows for the
      // client-aligned ones.
      control->setGeometry(rest.left(), rest.bottom() + 1 - height, rest.width(), height);
      rest.setBottom(rest.bottom() - height);
    }
  });
  // This second pass gives client-aligned controls the space left after all bottom ones, whatever
  // their order among the children.
  ForEachChildControl(parent, [&](QWidget* control) {
    if (AlignOf(control) == TAlign::alClient) {
      control->setGeometry(rest.left(), rest.top(), rest.width(), std::max(0, rest.height()));
    }
  });
}

int BottomAlignedHeight(const QWidget* parent) {
  int height = 0;
  ForEachChildControl(parent, [&](QWidget* control) {
    if (AlignOf(control) == TAlign::alBottom) {
      height += control->height();
    }
  });
  return height;
}

}  // namespace app
