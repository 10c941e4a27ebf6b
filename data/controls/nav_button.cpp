#include "data/controls/nav_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "data/controls/error_reporter.h"
#include "data/controls/nav_button_painter.h"

namespace controls {

TNavButton::TNavButton(TNavigateBtn kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setFocusPolicy(Qt::NoFocus);
  repeatTimer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  connect(&repeatTimer_, &QTimer::timeout, this, &TNavButton::RepeatTick);
}

void TNavButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  option.initFrom(this);
  option.state |= IsDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
  QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (IsDown()) {
    box.translate(1, 1);
  }
  PaintNavGlyph(painter, kind_, box, isEnabled(), palette().color(QPalette::Disabled, QPalette::ButtonText));
}

void TNavButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || held_) {
    event->ignore();
    return;
  }
  held_ = true;
  SetOver(true);
  if (repeat_ == TNavRepeat::WhileHeld) {
    repeatTimer_.start(kRepeatDelayMs);
  }
}

void TNavButton::mouseMoveEvent(QMouseEvent* event) {
  if (held_) {
    SetOver(rect().contains(event->position().toPoint()));
  }
}

void TNavButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !held_) {
    event->ignore();
    return;
  }
  const bool click = rect().contains(event->position().toPoint());
  EndHold();
  if (click && action_) {
    Guarded(action_);
  }
}

void TNavButton::changeEvent(QEvent* event) {
  // A disabled widget hears no mouse events, so its release would never arrive.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    EndHold();
  }
  QWidget::changeEvent(event);
}

void TNavButton::SetOver(bool over) {
  if (over_ != over) {
    over_ = over;
    update();
  }
}

void TNavButton::EndHold() {
  repeatTimer_.stop();
  held_ = false;
  SetOver(false);
}

void TNavButton::RepeatTick() {
  if (repeatTimer_.interval() != kRepeatIntervalMs) {
    repeatTimer_.setInterval(kRepeatIntervalMs);  // restarts it, counting from this first tick
  }
  if (!IsDown() || !isEnabled() || !action_) {
    return;  // paused while the pointer is off the button
  }
  try {
    action_();
  } catch (...) {
    // A failed repeat ends the hold before the error is shown, so that it does not repeat
    // behind the box; the release then does nothing.
    EndHold();
    ReportError(std::current_exception());
  }
}

}  // namespace controls
