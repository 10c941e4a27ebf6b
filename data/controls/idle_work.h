#pragma once
// The datasets' background work (the engine counting a table's records), run in short slices
// from the message loop's idle time: a zero-interval timer, which Qt fires once the window
// system's events are handled, while work remains; a slow one to notice new work after that.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace core {
class TDataSet;
}

namespace controls {

class TIdleWork : public QObject {
  Q_OBJECT
 public:
  explicit TIdleWork(QObject* owner = nullptr);

  // REQUIRES: the dataset outlives this object, or is removed first.
  void Add(core::TDataSet* dataSet);
  void Remove(core::TDataSet* dataSet);
  // Starts once `widget` has painted for the first time, so the first rows come first.
  void StartAfterFirstPaint(QWidget* widget);
  // Starts at once.
  void Start();

  // True while the last slice left work to do.
  bool WorkRemains() const { return timer_.isActive() && timer_.interval() == 0; }

  // How long the timer waits between looks for new work when there was none.
  static constexpr int kIdleLookMs = 500;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RunSlice();

  QTimer timer_;
  std::vector<core::TDataSet*> dataSets_;
  QPointer<QWidget> awaitedPaint_;
};

}  // namespace controls
