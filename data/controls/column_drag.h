#pragma once
// TColumnDrag: a title dragged to move its column or, from a column's right border, to resize
// it; while a moved column is held past the grid's left or right edge, a timer scrolls the
// columns sideways one at a time.
//
//   None ──press on a title──▶ PendingMove ──past the start drag distance──▶ Moving
//   None ──press on a border─▶ Resizing
//   any ──Finish() or Cancel()──▶ None
//
// It computes where the drag is; the grid applies it (the width, the move of the field).
#include <QPoint>
#include <QTimer>
#include <functional>
#include <optional>

#include "data/controls/grid_geometry.h"

namespace controls {

enum class TDragKind { None, PendingMove, Moving, Resizing };

// What a finished drag did: a column moved to another place, or resized to another width.
struct TDragEnd {
  enum class TResult { Nothing, Moved, Resized };
  TResult result = TResult::Nothing;
  int column = -1;  // the column moved or resized
  int target = -1;  // Moved: the column whose place it takes
};

class TColumnDrag {
 public:
  static constexpr int kAutoScrollInterval = 60;  // milliseconds between sideways steps

  // onAutoScroll runs at each tick of the timer (a Moving drag past an edge).
  explicit TColumnDrag(std::function<void()> onAutoScroll);

  TDragKind Kind() const { return kind_; }
  bool Active() const { return kind_ != TDragKind::None; }
  int Column() const { return column_; }
  int Target() const { return target_; }
  QPoint Pos() const { return pos_; }
  bool AutoScrolling() const { return timer_.isActive(); }
  // The column where the marker of a move goes: the target while it differs from the column
  // moved, else -1.
  int MarkerTarget() const;

  // A left press on a column's title, or on the right border of `hit.resizeColumn` (whose
  // width is `width`) to resize it.
  void Press(const TGridHit& hit, QPoint pos, int width);
  // The pointer is at `pos`. A pending move becomes a move once the pointer has gone
  // `startDragDistance` pixels sideways. Returns the new width of a column being resized.
  std::optional<int> MoveTo(QPoint pos, const TGridGeometry& geometry, int startDragDistance);
  // The step of the leftmost column shown at a tick: -1 past the left edge, +1 past the right.
  int AutoScrollStep(const TGridGeometry& geometry) const;
  // Ends the drag and says what it did.
  TDragEnd Finish();
  // Ends it doing nothing.
  void Cancel();
  void StopAutoScroll() { timer_.stop(); }

 private:
  TDragKind kind_ = TDragKind::None;
  int column_ = -1;
  int target_ = -1;
  int startX_ = 0;
  int startWidth_ = 0;
  int width_ = 0;
  QPoint pos_;
  QTimer timer_;
};

}  // namespace controls
