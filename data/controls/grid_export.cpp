/*
 * Runs the grid's CSV export. Run asks for a file and passes it to ExportTo, which takes a reader
 * source from the table, starts the worker and starts the tick timer. Each tick calls
 * ShowProgress, which creates the progress dialog once enough ticks have passed and then updates
 * it from the worker's visited count. Done runs when the worker ends: it stops the timer, deletes
 * the dialog, tells onFinished and rethrows any engine error other than an interruption. ExportTo
 * resets recordCount_ and elapsedTicks_ for each export, and ShowProgress reads them.
 */
#include "data/controls/grid_export.h"

#include <QFileDialog>
#include <QProgressDialog>

#include "data/controls/db_grid.h"
#include "data/core/csv_export.h"
#include "data/core/dataset.h"
#include "data/core/exceptions.h"
#include "data/core/reader_source.h"
#include "data/core/table.h"
#include "engine/engine_error.h"

namespace controls {
namespace {

// With the header's 300 ms delay, the progress dialog appears on the third tick.
constexpr int kTickMs = 100;

}  // namespace

TGridExport::TGridExport(TDBGrid* grid) : QObject(grid), grid_(grid), worker_(this) {
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

// progress_ is a QPointer, so data() is null once the dialog has been destroyed, and deleting null
// does nothing.
TGridExport::~TGridExport() { delete progress_.data(); }

void TGridExport::Run() {
  core::TDataSet* ds = grid_->DataSet();
  // Returns while an export runs, so a second request never starts a second worker.
  if (ds == nullptr || worker_.Busy()) {
    return;
  }
  // Leaves any edit first, posting the change, so the exported table includes it.
  ds->CheckBrowseMode();
  const auto* table = dynamic_cast<const core::TTable*>(ds);
  // The suggestion is the table name's stem: a table named orders.db suggests orders.csv. Other
  // datasets suggest table.csv.
  const QString suggested =
      table != nullptr ? QString::fromStdString(std::filesystem::path(table->TableName()).stem().string()) : "table";
  QFileDialog dialog(grid_->window(), QStringLiteral("Export to CSV"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("CSV files (*.csv)"), QStringLiteral("All files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(suggested + QStringLiteral(".csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  ExportTo(dialog.selectedFiles().front());
}

void TGridExport::ExportTo(const QString& fileName) {
  core::TDataSet* ds = grid_->DataSet();
  const auto* table = dynamic_cast<const core::TTable*>(ds);
  // ExportTo can be called without Run, so it checks for itself that the dataset is a table, which
  // the reader source needs.
  if (table == nullptr || worker_.Busy()) {
    return;
  }
  ds->CheckBrowseMode();
  engine::ReaderSource source = core::ReaderSourceOf(*table);
  // Zero when the dataset is not sequenced, which leaves the progress dialog without a known
  // range.
  recordCount_ = ds->IsSequenced() ? ds->RecordCount() : 0;
  elapsedTicks_ = 0;
  // The lambda captures the path by value, so it outlives fileName.
  const std::filesystem::path target = fileName.toStdString();
  tick_.start();
  worker_.Start(
      std::move(source), [target](engine::TableReader& reader) { core::ExportTableCsv(reader, target); },
      [this](std::exception_ptr error) { Done(error); });
}

void TGridExport::ShowProgress() {
  if (!worker_.Busy()) {
    return;
  }
  if (progress_ == nullptr) {
    // Ticks are counted only until the dialog exists. At 100 ms, tick 1 gives 100 and tick 2 gives
    // 200, both below 300; tick 3 reaches 300 and shows the dialog.
    if (++elapsedTicks_ * kTickMs < kShowProgressAfterMs) {
      return;
    }
    progress_ = new QProgressDialog(QStringLiteral("Exporting to CSV\u2026"), QStringLiteral("Cancel"), 0,
                                    recordCount_ > 0 ? 1000 : 0, grid_->window());
    progress_->setWindowTitle(QStringLiteral("Export to CSV"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] { worker_.Interrupt(); });
    progress_->show();
  }
  if (recordCount_ > 0) {
    // Capped at 999 so the bar never reads full before Done. For example, 250 of 1000 records
    // visited gives 250.
    progress_->setValue(static_cast<int>(std::min<std::int64_t>(worker_.Visited() * 1000 / recordCount_, 999)));
  }
}

void TGridExport::Done(std::exception_ptr error) {
  tick_.stop();
  // The dialog is gone before onFinished is told the result.
  delete progress_.data();
  bool written = !error;
  if (onFinished) {
    onFinished(written);
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const engine::EngineError& e) {
      // An interruption, as from Cancel, ends quietly; onFinished has already been told false.
      if (e.code() == engine::kErrInterrupted) {
        return;
      }
      // Other engine errors are rethrown as the data layer's exception. Exceptions of any other
      // type leave rethrow_exception uncaught.
      throw core::EDBEngineError(e);
    }
  }
}

}  // namespace controls
