#pragma once
// The application object: titles the program after its executable, carries the icon MAINICON,
// and reports every error that escapes the handling of an event.
#include <QApplication>
#include <QSet>
#include <exception>
#include <vector>

namespace app {

class Application : public QApplication {
  Q_OBJECT
 public:
  // Sets what must be in the environment before the application object exists: Qt's own
  // high-DPI scaling off, since the form adapts its layout to the screen itself.
  static void PrepareEnvironment();

  // REQUIRES: PrepareEnvironment() has run.
  Application(int& argc, char** argv);

  const QString& Title() const { return title_; }

  // Catches every exception that leaves an event handler and reports it (HandleException).
  // An error in an event sent while a mouse press is being dispatched (the focus leaving the
  // grid as the press moves it) also ends that press: it never reaches the pressed widget.
  bool notify(QObject* receiver, QEvent* event) override;

  // Releases the mouse grab; EAbort ends silently; any other error is shown in a message box
  // captioned with the title, after which the previously active window and focus come back.
  void HandleException(const std::exception_ptr& error);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void CancelPressesBeingDispatched();
  void ShowException(const QString& message);

  QString title_;
  std::vector<QEvent*> dispatching_;  // the events in notify(), outermost first
  QSet<QEvent*> cancelledPresses_;    // presses among them that are not to be delivered
};

}  // namespace app
