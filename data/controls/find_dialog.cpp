/*
 * The constructor builds the dialog's fields, scope radios, status line and buttons. It wires them
 * to the owner's handlers onFind, onStop and onOptionsChanged; each is called only when set, and
 * inside Guarded, so an error is reported instead of unwinding into Qt. Options reads the widgets'
 * current state into a TFindOptions on each call. searching_ decides whether Esc stops a running
 * search or closes the dialog.
 */
#include "data/controls/find_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "data/controls/error_reporter.h"

namespace controls {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Find"));
  setModal(false);
  text_ = new QLineEdit(this);
  match_ = new QComboBox(this);
  // Options casts the combo's current index straight to engine::MatchPart, so these three items
  // must stay in that enum's order.
  match_->addItem(QStringLiteral("Any part of the field"));
  match_->addItem(QStringLiteral("Whole field"));
  match_->addItem(QStringLiteral("Start of field"));
  matchCase_ = new QCheckBox(QStringLiteral("Match &case"), this);
  auto* scope = new QGroupBox(QStringLiteral("Search in"), this);
  currentColumn_ = new QRadioButton(QStringLiteral("C&urrent column"), scope);
  allColumns_ = new QRadioButton(QStringLiteral("&All columns"), scope);
  // Both radios share the group box as parent, which makes them exclusive. Current column is the
  // default, so Options only needs to test allColumns_.
  currentColumn_->setChecked(true);
  auto* scopeLayout = new QHBoxLayout(scope);
  scopeLayout->addWidget(currentColumn_);
  scopeLayout->addWidget(allColumns_);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fi&nd:"), text_);
  form->addRow(QStringLiteral("&Match:"), match_);
  form->addRow(QString(), matchCase_);

  findNext_ = new QPushButton(QStringLiteral("Find &Next"), this);
  findPrevious_ = new QPushButton(QStringLiteral("Find &Previous"), this);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  findNext_->setDefault(true);  // Enter finds the next
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(findNext_);
  buttons->addWidget(findPrevious_);
  buttons->addWidget(close_);

  status_ = new QLabel(this);
  // Plain text format keeps a result or field value shown here from being read as rich text.
  status_->setTextFormat(Qt::PlainText);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(scope);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  connect(findNext_, &QPushButton::clicked, this, [this] { Find(core::TFindDirection::fdForward); });
  connect(findPrevious_, &QPushButton::clicked, this, [this] { Find(core::TFindDirection::fdBackward); });
  // Close stops a running search and then closes anyway, because it calls QDialog::reject directly
  // and bypasses this class's reject.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (searching_ && onStop) {
      Guarded([&] { onStop(); });
    }
    QDialog::reject();
  });
  // One handler serves all four signals. textEdited fires only on user edits, so SetText does not
  // call onOptionsChanged. Toggling either radio toggles allColumns_, so that one signal covers
  // both radios.
  auto changed = [this] {
    if (onOptionsChanged) {
      Guarded([&] { onOptionsChanged(); });
    }
  };
  connect(text_, &QLineEdit::textEdited, this, changed);
  connect(match_, &QComboBox::currentIndexChanged, this, changed);
  connect(matchCase_, &QCheckBox::toggled, this, changed);
  connect(allColumns_, &QRadioButton::toggled, this, changed);
}

core::TFindOptions TFindDialog::Options() const {
  core::TFindOptions options;
  options.text = text_->text().toStdString();
  options.match = static_cast<engine::MatchPart>(match_->currentIndex());
  options.matchCase = matchCase_->isChecked();
  options.scope = allColumns_->isChecked() ? core::TFindScope::fsAllColumns : core::TFindScope::fsCurrentColumn;
  return options;
}

void TFindDialog::SetText(const QString& text) {
  text_->setText(text);
  // Selecting the whole text lets the user's first keystroke replace it.
  text_->selectAll();
}

void TFindDialog::SetStatus(const QString& text) { status_->setText(text); }
QString TFindDialog::Status() const { return status_->text(); }

void TFindDialog::Find(core::TFindDirection direction) {
  if (onFind) {
    Guarded([&] { onFind(direction); });
  }
}

// Esc arrives here. During a search with onStop set, the search is stopped and the dialog stays
// open. Otherwise, including a search with no onStop, the dialog closes.
void TFindDialog::reject() {
  if (searching_ && onStop) {
    Guarded([&] { onStop(); });
    return;
  }
  QDialog::reject();
}

}  // namespace controls
