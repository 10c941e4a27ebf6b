#pragma once
// TPanel: a raised panel with a bevel, aligning its children inside the bevel.
#include <QFrame>

namespace app {

enum class TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TPanel(QWidget* parent = nullptr);

  // The outer bevel and its width; the panel's children are aligned inside it.
  void SetBevelOuter(TBevelCut cut);
  void SetBevelWidth(int width);

  // Places the aligned children again inside the bevel.
  void Realign();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace app
