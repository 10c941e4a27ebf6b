/*
 * Keeps a list of datasets, without duplicates, and gives each a slice of background work on every
 * tick of one timer. The timer ticks at interval 0 while any slice reports more work and every
 * kIdleLookMs once none does. It starts either through Start or at the first paint of the widget
 * handed to StartAfterFirstPaint, which the event filter watches once and then stops watching.
 */
#include "data/controls/idle_work.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

#include "data/core/dataset.h"

namespace controls {

TIdleWork::TIdleWork(QObject* owner) : QObject(owner) {
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TIdleWork::RunSlice);
}

void TIdleWork::Add(core::TDataSet* dataSet) {
  // A dataset added twice is kept once, so it never gets two slices per tick.
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) {
    dataSets_.push_back(dataSet);
  }
}

void TIdleWork::Remove(core::TDataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

void TIdleWork::StartAfterFirstPaint(QWidget* widget) {
  awaitedPaint_ = widget;
  widget->installEventFilter(this);
}

void TIdleWork::Start() {
  timer_.setInterval(0);
  timer_.start();
}

bool TIdleWork::eventFilter(QObject* watched, QEvent* event) {
  if (watched == awaitedPaint_ && event->type() == QEvent::Paint) {
    awaitedPaint_->removeEventFilter(this);
    awaitedPaint_ = nullptr;
    // Only the first paint triggers this: the filter removes itself and clears the pointer before
    // starting.
    Start();  // the zero timer fires after this paint and whatever follows it
  }
  return false;
}

void TIdleWork::RunSlice() {
  // DoBackgroundSlice never throws, so nothing can pass into Qt's timer frame.
  bool more = false;
  // Iterating a copy means a call to Add or Remove during a slice cannot invalidate this loop.
  for (core::TDataSet* ds : std::vector<core::TDataSet*>(dataSets_)) {
    // The call comes before `||` so that short-circuiting never skips a dataset once another has
    // reported more work.
    more = ds->DoBackgroundSlice() || more;
  }
  const int interval = more ? 0 : kIdleLookMs;
  // The interval is set only when it changes, because setting it restarts the running timer.
  if (timer_.interval() != interval) {
    timer_.setInterval(interval);
  }
}

}  // namespace controls
