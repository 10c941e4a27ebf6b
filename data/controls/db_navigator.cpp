#include "data/controls/db_navigator.h"

#include <QResizeEvent>

#include "data/controls/confirm_dialog.h"
#include "data/data_link.h"
#include "data/data_source.h"

namespace controls {
namespace {

// The dataset operation of each button, left to right.
using TDataSetAction = void (data::TDataSet::*)();
constexpr std::array<TDataSetAction, kNavigateBtnCount> kActions = {
    &data::TDataSet::First,  &data::TDataSet::Prior,  &data::TDataSet::Next, &data::TDataSet::Last,
    &data::TDataSet::Insert, &data::TDataSet::Delete, &data::TDataSet::Edit, &data::TDataSet::Post,
    &data::TDataSet::Cancel, &data::TDataSet::Refresh};

}  // namespace

class TNavDataLink final : public data::TDataLink {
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

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent), link_(std::make_unique<TNavDataLink>(this)) {
  setFocusPolicy(Qt::NoFocus);
  setMinimumSize(kMinButtonWidth * kNavigateBtnCount, kMinHeight);
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const auto kind = static_cast<TNavigateBtn>(i);
    auto* button = new TNavButton(kind, this);
    if (kind == TNavigateBtn::nbPrior || kind == TNavigateBtn::nbNext) {
      button->SetRepeat(TNavRepeat::WhileHeld);
    }
    button->SetAction([this, kind] { BtnClick(kind); });
    buttons_[i] = button;
  }
  ActiveChanged();
  resize(sizeHint());
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(data::TDataSource* source) {
  link_->SetDataSource(source);
  ActiveChanged();
}

data::TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

QSize TDBNavigator::sizeHint() const { return {240, 25}; }

void TDBNavigator::BtnClick(TNavigateBtn button) {
  data::TDataSource* source = link_->DataSource();
  if (source == nullptr || source->State() == data::TDataSetState::dsInactive) {
    return;
  }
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
  const data::TDataSet* dataSet = link_->DataSet();
  const bool active = link_->Active();
  const bool upEnabled = active && !dataSet->Bof();
  const bool downEnabled = active && !dataSet->Eof();
  Button(TNavigateBtn::nbFirst)->setEnabled(upEnabled);
  Button(TNavigateBtn::nbPrior)->setEnabled(upEnabled);
  Button(TNavigateBtn::nbNext)->setEnabled(downEnabled);
  Button(TNavigateBtn::nbLast)->setEnabled(downEnabled);
  Button(TNavigateBtn::nbDelete)->setEnabled(active && dataSet->CanModify() && !dataSet->IsEmpty());
}

void TDBNavigator::EditingChanged() {
  const data::TDataSet* dataSet = link_->DataSet();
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
  if (share * kNavigateBtnCount != width()) {
    resize(share * kNavigateBtnCount, height());
  }
  QWidget::resizeEvent(event);
}

}  // namespace controls
