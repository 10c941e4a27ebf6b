/*
 * Runs one job at a time on a std::thread against a table reader that is kept across jobs while
 * the source stays the same, and reports each job's end back on the object's thread through a
 * queued Finish. Start joins any earlier thread, drops a reader opened on another source, and
 * hands the kept reader, or none, to the thread; the thread opens a reader if needed and publishes
 * it under the mutex. Interrupt and Visited reach the reader from any thread through that same
 * mutex, and interrupted_ carries an interrupt that arrives before the reader exists. The
 * destructor interrupts the job, then joins.
 */
#include "data/controls/reader_worker.h"

#include "data/controls/error_reporter.h"
#include "data/core/require.h"
#include "engine/engine_error.h"

namespace controls {

TReaderWorker::TReaderWorker(QObject* parent) : QObject(parent) {}

TReaderWorker::~TReaderWorker() {
  // Interrupting first lets a long job end instead of holding the join, and with it the
  // destruction, until the job finishes.
  Interrupt();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void TReaderWorker::Start(engine::ReaderSource source, TJob job, TDone done) {
  ALMAZI_REQUIRE(!busy_);
  // Assigning a new std::thread to one that is still joinable would call std::terminate, so any
  // earlier thread is joined first.
  if (thread_.joinable()) {
    thread_.join();
  }
  busy_ = true;
  done_ = std::move(done);
  std::shared_ptr<engine::TableReader> reader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each job starts uninterrupted. A reader of another source is dropped, and a kept reader has
    // its earlier interrupt cleared so the new job is not stopped at once.
    interrupted_ = false;
    if (reader_ && readerSource_ != source) {
      reader_.reset();
    }
    if (reader_) {
      reader_->clearInterrupt();
    }
    reader = reader_;
    readerSource_ = source;
  }
  thread_ = std::thread([this, reader, source = std::move(source), job = std::move(job)]() mutable {
    std::exception_ptr error;
    try {
      if (!reader) {
        // The reader is opened outside the lock, so Interrupt and Visited do not wait on the open.
        // Checking interrupted_ once it is published catches an Interrupt that came while reader_
        // was still null.
        reader = engine::openTableReader(source);
        std::lock_guard<std::mutex> lock(mutex_);
        reader_ = reader;
        if (interrupted_) {
          reader->interrupt();
        }
      }
      job(*reader);
    } catch (...) {
      error = std::current_exception();
    }
    // Queued to this object: dropped if it is gone by then (its destructor joined this thread).
    QMetaObject::invokeMethod(this, [this, error] { Finish(error); }, Qt::QueuedConnection);
  });
}

void TReaderWorker::Finish(std::exception_ptr error) {
  // The thread has queued this call as its last step, so the join returns almost at once.
  if (thread_.joinable()) {
    thread_.join();
  }
  // busy_ is cleared and done_ emptied before the callback runs, so the callback may Start the
  // next job.
  busy_ = false;
  TDone done = std::move(done_);
  done_ = nullptr;
  if (done) {
    // The callback runs inside Guarded from error_reporter.h, with a null error when the job
    // succeeded.
    Guarded([&] { done(error); });
  }
}

void TReaderWorker::Interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;
  if (reader_) {
    reader_->interrupt();
  }
}

std::int64_t TReaderWorker::Visited() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reports 0 until the first reader has been opened.
  return reader_ ? reader_->visited() : 0;
}

}  // namespace controls
