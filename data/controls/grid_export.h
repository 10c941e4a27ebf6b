#pragma once
// Export to CSV from the grid (Ctrl+Shift+E, the context menu): the platform's save dialog asks
// for the file, then the whole table is written on a reader's worker (core/csv_export.h), with
// a progress dialog shown once it has run for a moment; Cancel stops it and leaves no file.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "data/controls/reader_worker.h"

#include <QProgressDialog>

namespace controls {

class TDBGrid;

class TGridExport : public QObject {
 public:
  explicit TGridExport(TDBGrid* grid);
  ~TGridExport() override;

  // Leaves any edit (posting a change), asks for the file and starts the export.
  void Run();
  // Starts the export to that file without asking.
  void ExportTo(const QString& fileName);
  bool Running() const { return worker_.Busy(); }
  // Null while no export runs or before it has run for kShowProgressAfterMs.
  QProgressDialog* Progress() const { return progress_; }
  // Told on the UI thread when an export has ended: true when the file was written.
  std::function<void(bool)> onFinished;

  static constexpr int kShowProgressAfterMs = 300;

 private:
  void ShowProgress();
  void Done(std::exception_ptr error);

  TDBGrid* grid_;
  TReaderWorker worker_;
  QTimer tick_;
  QPointer<QProgressDialog> progress_;
  std::int64_t recordCount_ = 0;
  int elapsedTicks_ = 0;
};

}  // namespace controls
