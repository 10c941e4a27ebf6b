#pragma once
// Answers the message boxes the code under test shows: while it lives, every box that becomes
// the active modal widget is recorded and then answered with Return, as a user would.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

namespace app_testing {

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  Qt::TextFormat format = Qt::AutoText;  // how the box reads its text
  Qt::WindowFlags flags;                 // what the window manager is asked for
};

class ModalBoxWatcher {
 public:
  // `onBox` runs while each box is up, before it is answered.
  explicit ModalBoxWatcher(std::function<void()> onBox = {}) : onBox_(std::move(onBox)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }

  const std::vector<SeenBox>& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box == answered_) {
      return;
    }
    // A user answers a box once it has come up and taken the keyboard; on a busy machine that
    // can take a few polls. After a second, answer it anyway rather than hang the test.
    if (box != waitingFor_) {
      waitingFor_ = box;
      polls_ = 0;
    }
    if (!box->isActiveWindow() && ++polls_ < 100) {
      return;
    }
    answered_ = box;
    seen_.push_back(
        {box->windowTitle(), box->text(), box->icon(), box->windowModality(), box->textFormat(), box->windowFlags()});
    if (onBox_) {
      onBox_();
    }
    QTest::keyClick(box, Qt::Key_Return);
  }

  std::function<void()> onBox_;
  QTimer timer_;
  QPointer<QMessageBox> answered_;
  QPointer<QMessageBox> waitingFor_;
  int polls_ = 0;
  std::vector<SeenBox> seen_;
};

}  // namespace app_testing
