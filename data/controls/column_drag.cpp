/*
 * Tracks one press-and-drag on the title row. Press records what was hit and where, and MoveTo
 * turns each pointer position into a new width or a target column. MoveTo also starts or stops the
 * auto-scroll timer. Finish reports the outcome and resets to None. At each tick the owner's
 * callback runs, and AutoScrollStep gives the direction from the last position.
 */
#include "data/controls/column_drag.h"

#include <algorithm>
#include <cstdlib>

namespace controls {

TColumnDrag::TColumnDrag(std::function<void()> onAutoScroll) {
  timer_.setInterval(kAutoScrollInterval);
  QObject::connect(&timer_, &QTimer::timeout, std::move(onAutoScroll));
}

int TColumnDrag::MarkerTarget() const {
  // Dragging column 2 back over column 2 gives -1, so no marker shows.
  return kind_ == TDragKind::Moving && target_ >= 0 && target_ != column_ ? target_ : -1;
}

void TColumnDrag::Press(const TGridHit& hit, QPoint pos, int width) {
  if (hit.resizeColumn >= 0) {
    kind_ = TDragKind::Resizing;
    column_ = hit.resizeColumn;
    startWidth_ = width;
    width_ = width;
  } else {
    kind_ = TDragKind::PendingMove;
    column_ = hit.column;
  }
  // The target starts at the column itself, so a release without movement reports Nothing.
  target_ = column_;
  startX_ = pos.x();
  pos_ = pos;
}

std::optional<int> TColumnDrag::MoveTo(QPoint pos, const TGridGeometry& geometry, int startDragDistance) {
  pos_ = pos;
  // For example, with a distance of 10 and a start at x 100, the drag becomes Moving at x 110 and
  // stays so even if the pointer returns.
  if (kind_ == TDragKind::PendingMove && std::abs(pos.x() - startX_) >= startDragDistance) {
    kind_ = TDragKind::Moving;
  }
  if (kind_ == TDragKind::Resizing) {
    // A start width of 80 pressed at x 300 and dragged to x 200 gives -20, which is raised to 1.
    width_ = std::max(1, startWidth_ + pos.x() - startX_);
    return width_;
  }
  if (kind_ != TDragKind::Moving) {
    return std::nullopt;
  }
  // The target is the column under the pointer, or the first or last one shown beyond them.
  const TGridHit hit = geometry.HitTest(QPoint(pos.x(), 0), 1);
  if (hit.column >= 0) {
    target_ = hit.column;
  } else if (pos.x() < geometry.IndicatorPitch()) {
    target_ = geometry.LeftColumn();
  } else {
    target_ = geometry.LastShownColumn();
  }
  const bool pastEdge = AutoScrollStep(geometry) != 0;
  // A running timer is not restarted, so ticks keep their interval while the pointer moves.
  if (pastEdge && !timer_.isActive()) {
    timer_.start();
  } else if (!pastEdge) {
    timer_.stop();
  }
  return std::nullopt;
}

int TColumnDrag::AutoScrollStep(const TGridGeometry& geometry) const {
  // The indicator column counts as past the left edge.
  if (pos_.x() < geometry.IndicatorPitch()) {
    return -1;
  }
  return pos_.x() >= geometry.Viewport().width() ? 1 : 0;
}

TDragEnd TColumnDrag::Finish() {
  TDragEnd end;
  end.column = column_;
  if (kind_ == TDragKind::Moving && target_ >= 0 && target_ != column_) {
    end.result = TDragEnd::TResult::Moved;
    end.target = target_;
  } else if (kind_ == TDragKind::Resizing && width_ != startWidth_) {
    end.result = TDragEnd::TResult::Resized;
  }
  // Cancel also stops the timer.
  Cancel();
  return end;
}

void TColumnDrag::Cancel() {
  kind_ = TDragKind::None;
  StopAutoScroll();
}

}  // namespace controls
