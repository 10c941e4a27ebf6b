#pragma once
// Find in the grid: Ctrl+F opens the Find dialog, F3 and Shift+F3 repeat the last search
// forward and backward. The search runs on a reader's worker (reader_worker.h); the grid and
// the dialog stay responsive meanwhile. A found record becomes current through the dataset's
// own move (GotoKey, which leaves any edit first), with the matching column current.
//
// Reaching the end: a Find Next that finds nothing further says so ("Searched to the end of
// the table") when there is something to wrap to; the next one then starts at the first record.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

#include "data/controls/find_dialog.h"
#include "data/controls/reader_worker.h"
#include "data/core/table_find.h"

namespace controls {

class TDBGrid;

class TGridFind : public QObject {
 public:
  explicit TGridFind(TDBGrid* grid);
  ~TGridFind() override;

  // Shows the dialog, its text preset with the current cell's text.
  void ShowDialog();
  // Repeats the last search; opens the dialog when there was none.
  void Repeat(core::TFindDirection direction);
  bool Searching() const { return worker_.Busy(); }
  void Stop();
  // Null until the dialog was first shown.
  TFindDialog* Dialog() const { return dialog_; }

  // How long a search runs before the dialog shows that it is under way.
  static constexpr int kShowSearchingAfterMs = 300;

 private:
  void Find(core::TFindDirection direction);
  void Start(const core::TFindOptions& options, core::TFindDirection direction);
  void Done(std::exception_ptr error, const core::TFindOutcome& outcome, const QString& text,
            core::TFindDirection direction);
  void ShowProgress();
  void SetStatus(const QString& text);
  TFindDialog* EnsureDialog();

  TDBGrid* grid_;
  QPointer<TFindDialog> dialog_;
  TReaderWorker worker_;
  QTimer progress_;
  std::optional<core::TFindOptions> last_;
  // Set after "Searched to the end": the next search that way starts at the first (last) record.
  std::optional<core::TFindDirection> wrapArmed_;
  std::shared_ptr<core::TFindSearch> search_;
  std::shared_ptr<core::TFindOutcome> outcome_;
  std::int64_t startRecNo_ = 0;
  std::int64_t recordCount_ = 0;
};

}  // namespace controls
