/*
 * Builds the form's scroll area around a client widget that re-aligns its children on every
 * resize. Realign raises the client's minimum height to what its bottom-aligned controls need, so
 * the area scrolls instead of squeezing them.
 */
#include "app/forms/form_scroll_area.h"

#include "app/forms/align.h"

namespace app {

namespace {

// Aligns its children whenever the scroll area resizes it.
class TFormClient : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    AlignControls(this, rect());
  }
};

}  // namespace

TFormScrollArea::TFormScrollArea(QWidget* form) : QScrollArea(form) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* client = new TFormClient;
  client->setAutoFillBackground(true);
  // The Ignored policy lets widgetResizable stretch the client to the viewport, while the minimum
  // height from Realign still stops it shrinking below its controls.
  client->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setWidget(client);
  setWidgetResizable(true);
}

void TFormScrollArea::Realign() {
  Client()->setMinimumHeight(BottomAlignedHeight(Client()));
  AlignControls(Client(), Client()->rect());
}

}  // namespace app
