#pragma once
// Real mouse input on a scroll bar: a click on one of its parts, and a drag of its thumb.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>

namespace grid_testing {

inline QStyleOptionSlider BarOption(QScrollBar* bar) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) {
    option.state |= QStyle::State_Horizontal;
  }
  return option;
}

inline QRect SubRect(QScrollBar* bar, QStyle::SubControl sub) {
  QStyleOptionSlider option = BarOption(bar);
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, sub, bar);
}

inline void ClickSub(QScrollBar* bar, QStyle::SubControl sub) {
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, SubRect(bar, sub).center());
}

// Presses the thumb, drags it to where the value would sit, and calls back before releasing.
inline void DragThumbTo(QScrollBar* bar, int value, const std::function<void()>& beforeRelease = {}) {
  const QRect groove = SubRect(bar, QStyle::SC_ScrollBarGroove);
  const QRect handle = SubRect(bar, QStyle::SC_ScrollBarSlider);
  const int span = groove.height() - handle.height();
  const int y =
      groove.top() + QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), value, span) + handle.height() / 2;
  const QPoint from = handle.center();
  const QPoint to(from.x(), y);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 4; ++i) {
    QTest::mouseMove(bar, from + (to - from) * i / 4);
  }
  if (beforeRelease) {
    beforeRelease();
  }
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace grid_testing
