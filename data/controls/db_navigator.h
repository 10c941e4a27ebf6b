#pragma once
// TDBNavigator: the bar of ten record buttons, bound to a data source through its own data link.
//
// Each button is enabled only while its action can apply; the link re-evaluates the move
// buttons and Delete on data set changed (and scrolled, layout changed), the edit buttons on
// edit state changed, and all ten on opened or closed. Prior and Next repeat while held.
#include <QWidget>
#include <array>
#include <memory>

#include "data/controls/nav_button.h"
#include "data/controls/navigate_btn.h"

namespace core {
class TDataSource;
}

namespace controls {

class TNavDataLink;

class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinButtonWidth = 20;
  static constexpr int kMinHeight = 18;

  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  // Detaches from the old source first.
  void SetDataSource(core::TDataSource* source);
  core::TDataSource* DataSource() const;

  // Runs a button's action as a click does: nothing without an open dataset; Delete asks for
  // confirmation first. Errors of the action propagate (a click reports them).
  void BtnClick(TNavigateBtn button);

  TNavButton* Button(TNavigateBtn button) const { return buttons_[static_cast<int>(button)]; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TNavDataLink;
  void ActiveChanged();
  void EditingChanged();
  void DataChanged();

  std::unique_ptr<TNavDataLink> link_;
  std::array<TNavButton*, kNavigateBtnCount> buttons_{};
};

}  // namespace controls
