#pragma once
// The application object: titles the program after its executable, carries the icon MAINICON,
// and reports every error that escapes the handling of an event.
#include <QApplication>
#include <exception>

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
  bool notify(QObject* receiver, QEvent* event) override;

  // Releases the mouse grab; EAbort ends silently; any other error is shown in a message box
  // captioned with the title, after which the previously active window and focus come back.
  void HandleException(const std::exception_ptr& error);

 private:
  void ShowException(const QString& message);

  QString title_;
};

}  // namespace app
