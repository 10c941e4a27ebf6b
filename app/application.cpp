#include "app/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "app/application_title.h"
#include "app/error_text.h"
#include "app/login_dialog.h"
#include "app/password_dialog.h"
#include "data/controls/error_reporter.h"
#include "data/controls/plain_dialog.h"
#include "data/core/exceptions.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot sit in app::.
static void InitResources() { Q_INIT_RESOURCE(almazi); }

namespace app {

void Application::PrepareEnvironment() { setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(QString::fromLocal8Bit(argc > 0 ? argv[0] : ""))) {
  InitResources();
  setApplicationName(title_);
  // Names the installed desktop entry, where Wayland shells find the icon and the name.
  setDesktopFileName(QStringLiteral(ALMAZI_APP_ID));
  QIcon icon;
  icon.addFile(QStringLiteral(":/MAINICON/32.png"));
  icon.addFile(QStringLiteral(":/MAINICON/256.png"));
  setWindowIcon(icon);
  installEventFilter(this);
  controls::SetErrorReporter([this](const std::exception_ptr& error) { ReportError(error); });
  // The data-access layer's start-up hooks: its login and password dialogs.
  core::SetLoginHandler(&ShowLoginDialog);
  core::SetPasswordHandler(&ShowPasswordDialog);
}

Application::~Application() {
  core::SetPasswordHandler({});  // the session's passwords are wiped
  core::SetLoginHandler({});
  controls::SetErrorReporter({});
}

void Application::ReportError(const std::exception_ptr& error) {
  CancelPressesBeingDispatched();
  HandleException(error);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  dispatching_.push_back(event);
  bool handled = false;
  try {
    handled = QApplication::notify(receiver, event);
  } catch (...) {
    ReportError(std::current_exception());
  }
  dispatching_.pop_back();
  cancelledPresses_.remove(event);
  return handled;
}

// QApplication::notify moves the focus for a press before it delivers the press; an error in
// that move must end the press too, or the widget goes down and clicks on the next release.
void Application::CancelPressesBeingDispatched() {
  for (QEvent* outer : dispatching_) {
    if (outer->type() == QEvent::MouseButtonPress || outer->type() == QEvent::MouseButtonDblClick) {
      cancelledPresses_.insert(outer);
    }
  }
}

// Application event filters see each event just before its receiver does. A cancelled press
// is taken as accepted, so that it does not go on to the receiver's parents either.
bool Application::eventFilter(QObject* watched, QEvent* event) {
  if (!cancelledPresses_.isEmpty() && cancelledPresses_.contains(event)) {
    event->accept();
    return true;
  }
  return QApplication::eventFilter(watched, event);
}

void Application::HandleException(const std::exception_ptr& error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) {
    grabber->releaseMouse();
  }
  try {
    std::rethrow_exception(error);
  } catch (const core::EAbort&) {
    return;
  } catch (...) {
  }
  ShowException(DescribeError(error).message);
}

void Application::ShowException(const QString& message) {
  const QPointer<QWidget> window = activeWindow();
  const QPointer<QWidget> focus = focusWidget();
  QMessageBox box(QMessageBox::Critical, title_, LoopMessageText(message), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);  // a message may quote what the user typed, "<b>" included
  box.setWindowModality(Qt::ApplicationModal);
  controls::MakePlainDialog(box);
  box.exec();
  if (window) {
    window->activateWindow();
  }
  if (focus) {
    focus->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace app
