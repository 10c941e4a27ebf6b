/*
 * Runs Find for the grid. The dialog's Find and the F3 repeat both reach Start, which builds a
 * TFindSearch and an outcome on shared pointers and hands the search to the worker. While it runs,
 * the timer calls ShowProgress, which writes an estimated record position to the dialog's status
 * line. Done then moves the dataset to a found key, reports reaching the end or finding nothing,
 * or rethrows an engine error. last_ keeps the last search's options for Repeat, and wrapArmed_
 * carries an end-of-table result into the next search in that direction.
 */
#include "data/controls/grid_find.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "data/controls/db_grid.h"
#include "data/core/dataset.h"
#include "data/core/exceptions.h"
#include "data/core/reader_source.h"
#include "data/core/table.h"
#include "engine/engine_error.h"

namespace controls {
namespace {

// Equal only when text, match kind, case and scope all agree; any difference disarms the wrap in
// Start.
bool SameOptions(const core::TFindOptions& a, const core::TFindOptions& b) {
  return a.text == b.text && a.match == b.match && a.matchCase == b.matchCase && a.scope == b.scope;
}

}  // namespace

TGridFind::TGridFind(TDBGrid* grid) : QObject(grid), grid_(grid), worker_(this) {
  // The first timeout is the delay before progress shows; the timer then keeps firing at that same
  // interval.
  progress_.setInterval(kShowSearchingAfterMs);
  connect(&progress_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

// The dialog's parent is the window, not this object, so it is deleted here; the QPointer is null
// if the dialog went first.
TGridFind::~TGridFind() { delete dialog_.data(); }

TFindDialog* TGridFind::EnsureDialog() {
  if (dialog_ == nullptr) {
    dialog_ = new TFindDialog(grid_->window());
    dialog_->onFind = [this](core::TFindDirection direction) { Find(direction); };
    dialog_->onStop = [this] { Stop(); };
    // Changing the options disarms the wrap, so the next search starts from the current record.
    dialog_->onOptionsChanged = [this] { wrapArmed_.reset(); };
  }
  return dialog_;
}

void TGridFind::ShowDialog() {
  TFindDialog* dialog = EnsureDialog();
  // Presets the text only when there is a record to read the field from.
  if (const core::TField* field = grid_->SelectedField(); field != nullptr && grid_->DataSet()->RecordsHeld() > 0) {
    dialog->SetText(QString::fromStdString(field->DisplayText()));
  }
  dialog->SetStatus({});
  if (!dialog->isVisible()) {
    // Beside the main window, on its right where the screen has room, else over its right edge.
    const QRect window = grid_->window()->frameGeometry();
    dialog->adjustSize();
    QPoint at(window.right() + 8, window.top());
    if (const QScreen* screen = grid_->screen(); screen != nullptr) {
      const QRect room = screen->availableGeometry();
      // Keeps the dialog's right edge on screen. With the window's right edge at 1900, the room
      // ending at 1919 and a 300-pixel dialog, x becomes 1619 instead of 1908.
      at.setX(std::min(at.x(), room.right() - dialog->frameGeometry().width()));
    }
    dialog->move(at);
    dialog->show();
  }
  dialog->raise();
  dialog->activateWindow();
  dialog->TextEdit()->setFocus();
}

void TGridFind::Repeat(core::TFindDirection direction) {
  if (!last_ || last_->text.empty()) {
    ShowDialog();
    return;
  }
  // While the dialog is shown, its current options win over the last ones, so edits made there
  // apply to F3.
  Start(dialog_ != nullptr && dialog_->isVisible() ? dialog_->Options() : *last_, direction);
}

void TGridFind::Find(core::TFindDirection direction) { Start(EnsureDialog()->Options(), direction); }

void TGridFind::Stop() { worker_.Interrupt(); }

void TGridFind::SetStatus(const QString& text) {
  if (dialog_ != nullptr) {
    dialog_->SetStatus(text);
  }
}

void TGridFind::Start(const core::TFindOptions& options, core::TFindDirection direction) {
  core::TDataSet* ds = grid_->DataSet();
  const core::TField* field = grid_->SelectedField();
  // Ignored while a search runs, so searches never overlap on the worker.
  if (ds == nullptr || field == nullptr || options.text.empty() || worker_.Busy()) {
    return;
  }
  const auto* table = dynamic_cast<const core::TTable*>(ds);
  if (table == nullptr) {
    SetStatus(QStringLiteral("Find looks in tables only."));
    return;
  }
  if (last_ && !SameOptions(*last_, options)) {
    wrapArmed_.reset();
  }
  last_ = options;
  // Starts at the first or last record when the previous search this way reached the end, or when
  // there is no current record. Either way, the armed wrap is used up here.
  const bool fromStart = wrapArmed_ == direction || !ds->CurrentKey();
  wrapArmed_.reset();
  engine::ReaderSource source = core::ReaderSourceOf(*table);
  search_ = std::make_shared<core::TFindSearch>(*ds, field, options, direction, fromStart);
  outcome_ = std::make_shared<core::TFindOutcome>();
  recordCount_ = ds->IsSequenced() ? ds->RecordCount() : 0;
  // The record number the scan starts from. Starting over, that is 0 forward or one past the last
  // record backward; otherwise it is the current record. For example, 50 records searched backward
  // from the end start at 51.
  startRecNo_ = fromStart ? (direction == core::TFindDirection::fdForward ? 0 : recordCount_ + 1) : ds->RecNo();
  const QString text = QString::fromStdString(options.text);
  if (dialog_ != nullptr) {
    dialog_->SetSearching(true);
  }
  progress_.start();
  // The lambdas hold their own copies, so the worker keeps this search and outcome alive even if a
  // later Start replaces search_ and outcome_.
  auto search = search_;
  auto outcome = outcome_;
  worker_.Start(
      std::move(source), [search, outcome](engine::TableReader& reader) { *outcome = search->Run(reader); },
      [this, outcome, text, direction](std::exception_ptr error) { Done(error, *outcome, text, direction); });
}

void TGridFind::ShowProgress() {
  if (!worker_.Busy()) {
    return;
  }
  QString line = QStringLiteral("Searching\u2026");
  if (recordCount_ > 0 && startRecNo_ >= 0) {
    const std::int64_t visited = worker_.Visited();
    // Estimated position: the records visited, counted from the start record in the search's
    // direction.
    const std::int64_t at = search_->Forward() ? startRecNo_ + visited : startRecNo_ - visited;
    const std::int64_t percent = std::clamp<std::int64_t>(at * 100 / recordCount_, 0, 100);
    // For example, searching forward from record 40 of 200 with 10 visited shows record 50 of 200
    // (25%).
    line += QStringLiteral(" record %1 of %2 (%3%)").arg(std::clamp<std::int64_t>(at, 1, recordCount_)).arg(recordCount_).arg(percent);
  }
  SetStatus(line);
}

void TGridFind::Done(std::exception_ptr error, const core::TFindOutcome& outcome, const QString& text,
                     core::TFindDirection direction) {
  progress_.stop();
  if (dialog_ != nullptr) {
    dialog_->SetSearching(false);
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const engine::EngineError& e) {
      if (e.code() == engine::kErrInterrupted) {
        // Stop interrupts the worker, which arrives here as an interruption error.
        SetStatus(QStringLiteral("Search stopped."));
        return;
      }
      SetStatus({});
      throw core::EDBEngineError(e);
    }
  }
  core::TDataSet* ds = grid_->DataSet();
  switch (outcome.kind) {
    case core::TFindOutcome::Found: {
      // The found key may no longer lead to a record; that case is reported as not found.
      if (ds == nullptr || !ds->GotoKey(outcome.key)) {
        SetStatus(QStringLiteral("\"%1\" was not found.").arg(text));
        return;
      }
      SetStatus({});
      const core::TField* found = ds->Fields(outcome.fieldIndex);
      // Makes the found field's column current by checking every column against it.
      for (int column = 0; column < grid_->ColumnCount(); ++column) {
        if (grid_->ColumnField(column) == found) {
          grid_->SetSelectedIndex(column);
        }
      }
      return;
    }
    case core::TFindOutcome::EndReached:
      // Arms the wrap, so the next search in this direction starts over at the table's end.
      wrapArmed_ = direction;
      SetStatus(direction == core::TFindDirection::fdForward ? QStringLiteral("Searched to the end of the table")
                                                             : QStringLiteral("Searched to the beginning of the table"));
      return;
    case core::TFindOutcome::NotFound:
      SetStatus(QStringLiteral("\"%1\" was not found.").arg(text));
      return;
  }
}

}  // namespace controls
