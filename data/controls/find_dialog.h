#pragma once
// The Find dialog: a small non-modal window beside the main one with the text to look for, how
// it must match, where to look, and Find Next / Find Previous / Close. It holds no search of its
// own: its buttons call the owner's handlers (grid_find.h), which tell it what to show.
#include <QDialog>
#include <functional>

#include "data/core/table_find.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace controls {

class TFindDialog : public QDialog {
 public:
  explicit TFindDialog(QWidget* parent);

  core::TFindOptions Options() const;
  void SetText(const QString& text);
  // The one line under the fields: a result, or that a search is under way.
  void SetStatus(const QString& text);
  QString Status() const;
  // While a search runs, Esc and Close stop it rather than close the dialog.
  void SetSearching(bool searching) { searching_ = searching; }

  std::function<void(core::TFindDirection)> onFind;
  std::function<void()> onStop;
  std::function<void()> onOptionsChanged;

  QLineEdit* TextEdit() const { return text_; }
  QComboBox* MatchBox() const { return match_; }
  QCheckBox* MatchCaseBox() const { return matchCase_; }
  QRadioButton* AllColumnsButton() const { return allColumns_; }
  QPushButton* FindNextButton() const { return findNext_; }
  QPushButton* FindPreviousButton() const { return findPrevious_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  void reject() override;

 private:
  void Find(core::TFindDirection direction);

  QLineEdit* text_;
  QComboBox* match_;
  QCheckBox* matchCase_;
  QRadioButton* currentColumn_;
  QRadioButton* allColumns_;
  QPushButton* findNext_;
  QPushButton* findPrevious_;
  QPushButton* close_;
  QLabel* status_;
  bool searching_ = false;
};

}  // namespace controls
