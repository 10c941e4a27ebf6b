/*
 * Binds a bar of record buttons to a data source through TNavDataLink, which passes the link's
 * active, editing and data-set notifications on to the navigator. The constructor makes one button
 * per TNavigateBtn, and each click goes to BtnClick, which runs the dataset member function
 * kActions holds at that button's index. Enabling is split in two. DataChanged handles the move
 * buttons and Delete, and EditingChanged handles Insert, Edit, Post, Cancel and Refresh.
 * ActiveChanged disables everything while the link is inactive and otherwise runs both.
 * resizeEvent lays the buttons out side by side in equal shares.
 */
#include "data/controls/db_navigator.h"

#include <QResizeEvent>

#include "data/controls/confirm_dialog.h"
#include "data/controls/navigator_accessible.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"

namespace controls {
namespace {

// The dataset operation of each button, left to right.
using TDataSetAction = void (core::TDataSet::*)();
// BtnClick indexes this array by the integer value of a TNavigateBtn, so the entries must stay in
// that enum's order; reordering either one makes a button run another button's operation.
constexpr std::array<TDataSetAction, kNavigateBtnCount> kActions = {
    &core::TDataSet::First,  &core::TDataSet::Prior,  &core::TDataSet::Next, &core::TDataSet::Last,
    &core::TDataSet::Insert, &core::TDataSet::Delete, &core::TDataSet::Edit, &core::TDataSet::Post,
    &core::TDataSet::Cancel, &core::TDataSet::Refresh};

}  // namespace

// Only three notifications are forwarded. A data-set change re-evaluates just the move buttons and
// Delete, and an editing change re-evaluates just the edit buttons.
class TNavDataLink final : public core::TDataLink {
 public:
  explicit TNavDataLink(TDBNavigator* navigator) : navigator_(navigator) {}
  bool IsControl() const override { return true; }

 protected:
  void ActiveChanged() override { navigator_->ActiveChanged(); }
  void EditingChanged() override { navigator_->EditingChanged(); }
  void DataSetChanged() override { navigator_->DataChanged(); }

 private:
  TDBNavigator* navigator_;
};

// The link is made in the initializer list, before any button exists, because ActiveChanged below
// reads it.
TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<TNavDataLink>(this)) {
  InstallNavigatorAccessible();
  setFocusPolicy(Qt::NoFocus);
  setMinimumSize(kMinButtonWidth * kNavigateBtnCount, kMinHeight);
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const auto kind = static_cast<TNavigateBtn>(i);
    auto* button = new TNavButton(kind, this);
    // Only Prior and Next repeat while held; all other buttons act once per click.
    if (kind == TNavigateBtn::nbPrior || kind == TNavigateBtn::nbNext) {
      button->SetRepeat(TNavRepeat::WhileHeld);
    }
    // kind is captured by value, so each button calls BtnClick with its own kind.
    button->SetAction([this, kind] { BtnClick(kind); });
    buttons_[i] = button;
  }
  // This must run after the loop, because ActiveChanged dereferences every entry of buttons_.
  // Until then the entries are null.
  ActiveChanged();
  resize(sizeHint());
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(core::TDataSource* source) {
  link_->SetDataSource(source);
  // The buttons are re-evaluated for the new source at once, through the same path as an
  // activation change.
  ActiveChanged();
}

core::TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

QSize TDBNavigator::sizeHint() const { return {240, 25}; }

void TDBNavigator::BtnClick(TNavigateBtn button) {
  core::TDataSource* source = link_->DataSource();
  // Without a source, or with an inactive dataset, a click does nothing; this is also what keeps
  // the DataSet() call below from reaching a closed dataset.
  if (source == nullptr || source->State() == core::TDataSetState::dsInactive) {
    return;
  }
  // A declined confirmation ends the click before any dataset call.
  if (button == TNavigateBtn::nbDelete && !ConfirmDelete(this)) {
    return;
  }
  (source->DataSet()->*kActions[static_cast<int>(button)])();
}

void TDBNavigator::ActiveChanged() {
  if (!link_->Active()) {
    for (TNavButton* button : buttons_) {
      button->setEnabled(false);
    }
    return;
  }
  DataChanged();
  EditingChanged();
}

void TDBNavigator::DataChanged() {
  const core::TDataSet* dataSet = link_->DataSet();
  const bool active = link_->Active();
  // The active test comes first, so the dataset is read only while the link is active. On the
  // first record Bof is true, which disables First and Prior.
  const bool upEnabled = active && !dataSet->Bof();
  const bool downEnabled = active && !dataSet->Eof();
  Button(TNavigateBtn::nbFirst)->setEnabled(upEnabled);
  Button(TNavigateBtn::nbPrior)->setEnabled(upEnabled);
  Button(TNavigateBtn::nbNext)->setEnabled(downEnabled);
  Button(TNavigateBtn::nbLast)->setEnabled(downEnabled);
  // Delete needs an active, modifiable dataset with at least one record.
  Button(TNavigateBtn::nbDelete)->setEnabled(active && dataSet->CanModify() && !dataSet->IsEmpty());
}

void TDBNavigator::EditingChanged() {
  const core::TDataSet* dataSet = link_->DataSet();
  // Insert and Refresh follow canModify alone. Edit is the opposite of Post and Cancel: Edit is
  // enabled only while not editing, and Post and Cancel only while editing.
  const bool canModify = link_->Active() && dataSet->CanModify();
  const bool editing = link_->Editing();
  Button(TNavigateBtn::nbInsert)->setEnabled(canModify);
  Button(TNavigateBtn::nbEdit)->setEnabled(canModify && !editing);
  Button(TNavigateBtn::nbPost)->setEnabled(canModify && editing);
  Button(TNavigateBtn::nbCancel)->setEnabled(canModify && editing);
  Button(TNavigateBtn::nbRefresh)->setEnabled(canModify);
}

void TDBNavigator::resizeEvent(QResizeEvent* event) {
  // The width is a whole number of equal button shares; a remainder is given back.
  const int share = width() / kNavigateBtnCount;
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    buttons_[i]->setGeometry(i * share, 0, share, height());
  }
  // resize re-enters resizeEvent with an exact multiple, such as 240, so the second pass does not
  // resize again.
  if (share * kNavigateBtnCount != width()) {
    resize(share * kNavigateBtnCount, height());
  }
  QWidget::resizeEvent(event);
}

}  // namespace controls
