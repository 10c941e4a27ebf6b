#pragma once
// The application object: titles the program after its executable, carries the icon MAINICON,
// and is the one reporter of the errors that end the handling of an event: the controls and
// the form's handlers catch them where Qt calls them and hand them here (error_reporter.h).
// It is also the engine's wait hook: while the engine waits on a server, the windows repaint and
// nothing else of the program runs (engine/wait_hook.h).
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

  // REQUIRES: PrepareEnvironment() has run. Installs ReportError as the controls' reporter.
  Application(int& argc, char** argv);
  ~Application() override;

  const QString& Title() const { return title_; }

  // Reports an error that ended the handling of an event (HandleException). An error while a
  // mouse press is being dispatched (the focus leaving the grid as the press moves it) also
  // ends that press: it never reaches the pressed widget.
  void ReportError(const std::exception_ptr& error);

  // The last resort: an exception that still leaves an event handler is reported as above; a
  // debug or sanitizer build aborts on it instead, with its text.
  bool notify(QObject* receiver, QEvent* event) override;

  // Releases the mouse grab; EAbort ends silently; any other error is shown in a message box
  // captioned with the title, after which the previously active window and focus come back.
  void HandleException(const std::exception_ptr& error);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void RepaintWhileWaiting();
  static bool OnlyDraws(const QEvent* event);
  void CancelPressesBeingDispatched();
  [[noreturn]] static void AbortOnEscapedError(const std::exception_ptr& error);
  void ShowException(const QString& message);

  QString title_;
  std::vector<QEvent*> dispatching_;  // the events in notify(), outermost first
  QSet<QEvent*> cancelledPresses_;    // presses among them that are not to be delivered
};

}  // namespace app
