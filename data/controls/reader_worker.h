#pragma once
// A table reader's worker thread: runs one job at a time against a reader of its own
// (engine/table_reader.h), opened on the worker on the first job and kept for the next ones
// while the source stays the same, and hands the job's end back to the UI thread by a queued
// call. The UI thread never waits on the worker, except when the worker is destroyed, which
// interrupts the job and joins.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/table_reader.h"

namespace controls {

class TReaderWorker : public QObject {
 public:
  explicit TReaderWorker(QObject* parent = nullptr);
  ~TReaderWorker() override;

  using TJob = std::function<void(engine::TableReader&)>;
  // Called on the UI thread once the job is over: with its error (null when it ended well).
  using TDone = std::function<void(std::exception_ptr)>;

  // REQUIRES: !Busy(). Runs `job` on the worker with a reader of the source's table.
  void Start(engine::ReaderSource source, TJob job, TDone done);
  bool Busy() const { return busy_; }
  // Stops the job under way (thread-safe; nothing when idle).
  void Interrupt();
  // The records the job's pass has looked at so far.
  std::int64_t Visited() const;

 private:
  void Finish(std::exception_ptr error);

  std::thread thread_;
  bool busy_ = false;
  TDone done_;
  mutable std::mutex mutex_;  // guards reader_ (set by the worker) and interrupted_
  std::shared_ptr<engine::TableReader> reader_;
  engine::ReaderSource readerSource_;
  bool interrupted_ = false;
};

}  // namespace controls
