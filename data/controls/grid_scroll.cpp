// The grid's scroll bars and wheel. The vertical bar ranges over the record numbers when the
// dataset numbers its records, else it has five positions (0 at BOF, 4 at EOF, 2 elsewhere);
// the horizontal bar picks the leftmost column shown.
#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "data/controls/db_grid.h"
#include "data/controls/error_reporter.h"
#include "data/core/dataset.h"

namespace controls {

int TDBGrid::VerticalPosition() const {
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return 0;
  }
  if (ds->IsSequenced()) {
    // Left in place while a record is inserted: it has no number yet.
    if (ds->State() == core::TDataSetState::dsInsert || ds->RecNo() < 1) {
      return verticalScrollBar()->value();
    }
    return static_cast<int>(std::min<std::int64_t>(ds->RecNo(), std::max<std::int64_t>(1, ds->RecordCount())));
  }
  return ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
}

void TDBGrid::UpdateScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    vertical->setRange(0, 0);
  } else if (ds->IsSequenced()) {
    const std::int64_t count = std::max<std::int64_t>(1, ds->RecordCount());
    vertical->setRange(1, static_cast<int>(std::min<std::int64_t>(count, INT32_MAX)));
    vertical->setPageStep(VisibleRowCount());
    vertical->setSingleStep(1);
    vertical->setValue(VerticalPosition());
  } else {
    vertical->setRange(0, 4);
    vertical->setPageStep(1);
    vertical->setSingleStep(1);
    vertical->setValue(VerticalPosition());
  }
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, geometry_.MaxLeftColumn());
  horizontal->setPageStep(1);
  horizontal->setValue(leftColumn_);
}

void TDBGrid::VerticalAction(int action) {
  core::TDataSet* ds = DataSet();
  if (ds == nullptr || action == QAbstractSlider::SliderMove) {
    return;  // dragging the thumb moves nothing until it is released
  }
  try {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub:
        ds->MoveBy(-CurrentRow() - 1);  // the record just above the topmost row
        break;
      case QAbstractSlider::SliderSingleStepAdd:
        ds->MoveBy(std::max(1, ds->RecordsHeld()) - CurrentRow());  // just below the bottommost
        break;
      case QAbstractSlider::SliderPageStepSub:
        ds->MoveBy(-VisibleRowCount());
        break;
      case QAbstractSlider::SliderPageStepAdd:
        ds->MoveBy(VisibleRowCount());
        break;
      case QAbstractSlider::SliderToMinimum:
        ds->First();
        break;
      case QAbstractSlider::SliderToMaximum:
        ds->Last();
        break;
      default:
        break;
    }
    // A jump can put another record on the editor's row; the bar is the grid's, like a press.
    session_->CloseUnlessAlwaysShown();
  } catch (...) {
    VerticalMoveFailed(std::current_exception());
  }
  // The bar shows where the dataset is, not where the action would have put the thumb.
  verticalScrollBar()->setSliderPosition(VerticalPosition());
}

void TDBGrid::VerticalReleased() {
  core::TDataSet* ds = DataSet();
  if (ds == nullptr) {
    return;
  }
  const int position = verticalScrollBar()->sliderPosition();
  try {
    if (ds->IsSequenced()) {
      ds->SetRecNo(std::clamp<std::int64_t>(position, 1, std::max<std::int64_t>(1, ds->RecordCount())));
    } else if (position == 0) {
      ds->First();
    } else if (position == 1) {
      ds->MoveBy(-VisibleRowCount());
    } else if (position == 3) {
      ds->MoveBy(VisibleRowCount());
    } else if (position == 4) {
      ds->Last();
    }
    session_->CloseUnlessAlwaysShown();
  } catch (...) {
    VerticalMoveFailed(std::current_exception());
  }
  verticalScrollBar()->setValue(VerticalPosition());
  verticalScrollBar()->setSliderPosition(VerticalPosition());
}

void TDBGrid::VerticalMoveFailed(std::exception_ptr error) {
  // End the bar's press as its release would, so that a held arrow or page area does not
  // repeat the failed move while the error is shown.
  QScrollBar* bar = verticalScrollBar();
  const QPoint at = bar->mapFromGlobal(QCursor::pos());
  QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &release);
  // Reported once the bar's own handling is over, so that the box does not come up in the
  // middle of the slider's signal.
  QMetaObject::invokeMethod(
      this, [error] { ReportError(error); }, Qt::QueuedConnection);
}

void TDBGrid::scrollContentsBy(int, int) {
  // The bars' positions mean records and columns; the rows are painted from the dataset.
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  core::TDataSet* ds = DataSet();
  event->accept();
  if (ds == nullptr) {
    return;
  }
  // One record per notch.
  wheelAccumulated_ += event->angleDelta().y();
  Guarded([&] {
    while (wheelAccumulated_ >= 120) {
      wheelAccumulated_ -= 120;
      ds->MoveBy(-1);
    }
    while (wheelAccumulated_ <= -120) {
      wheelAccumulated_ += 120;
      ds->MoveBy(1);
    }
  });
}

}  // namespace controls
