#pragma once
// The form's client area, held in a scroll area of the form's own: the form's aligned controls
// live in Client(), which never gets lower than its bottom-aligned controls, so the form shows a
// vertical scroll bar when its client area is lower than they are, and never a horizontal one.
#include <QScrollArea>

namespace app {

class TFormScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit TFormScrollArea(QWidget* form);

  QWidget* Client() const { return widget(); }

  // Recomputes the lowest height from the bottom-aligned controls and aligns the controls.
  void Realign();
};

}  // namespace app
