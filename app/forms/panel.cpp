/*
 * A QFrame drawn as a bevelled panel: each bevel change and each resize re-aligns the children
 * inside contentsRect, which leaves out the frame's lines.
 */
#include "app/forms/panel.h"

#include "app/forms/align.h"

namespace app {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
  setAutoFillBackground(true);
  SetBevelOuter(TBevelCut::bvRaised);
  SetBevelWidth(1);
}

void TPanel::SetBevelOuter(TBevelCut cut) {
  // bvNone drops the frame; bvLowered is sunken and any other cut raised.
  setFrameShape(cut == TBevelCut::bvNone ? QFrame::NoFrame : QFrame::Panel);
  setFrameShadow(cut == TBevelCut::bvLowered ? QFrame::Sunken : QFrame::Raised);
  Realign();
}

void TPanel::SetBevelWidth(int width) {
  setLineWidth(width);
  Realign();
}

void TPanel::Realign() { AlignControls(this, contentsRect()); }

void TPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Realign();
}

}  // namespace app
