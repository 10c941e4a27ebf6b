#include "app/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/application_title.h"
#include "app/error_text.h"
#include "app/login_dialog.h"
#include "app/password_dialog.h"
#include "data/controls/error_reporter.h"
#include "data/controls/plain_dialog.h"
#include "data/core/exceptions.h"
#include "data/core/require.h"
#include "engine/wait_hook.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot sit in app::.
static void InitResources() { Q_INIT_RESOURCE(almazi); }

namespace app {

void Application::PrepareEnvironment() { setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(QString::fromLocal8Bit(argc > 0 ? argv[0] : ""))) {
  ALMAZI_REQUIRE(qEnvironmentVariable("QT_ENABLE_HIGHDPI_SCALING") == QLatin1String("0"));
  InitResources();
  setApplicationName(title_);
  // Names the installed desktop entry, where Wayland shells find the icon and the name.
  setDesktopFileName(QStringLiteral(ALMAZI_APP_ID));
  // Each size drawn, so that the window manager, the task switcher and a high-density panel
  // each take a crisp one (_NET_WM_ICON lists them all).
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/MAINICON/%1.png").arg(size), QSize(size, size));
  }
  setWindowIcon(icon);
  installEventFilter(this);
  controls::SetErrorReporter([this](const std::exception_ptr& error) { ReportError(error); });
  // The data-access layer's start-up hooks: its login and password dialogs.
  core::SetLoginHandler(&ShowLoginDialog);
  core::SetPasswordHandler(&ShowPasswordDialog);
  engine::setWaitHook([this] { RepaintWhileWaiting(); });
}

Application::~Application() {
  engine::setWaitHook({});
  core::SetPasswordHandler({});  // the session's passwords are wiped
  core::SetLoginHandler({});
  controls::SetErrorReporter({});
}

void Application::ReportError(const std::exception_ptr& error) {
  CancelPressesBeingDispatched();
  HandleException(error);
}

// Window system events other than input (exposures above all) and the repaints posted are
// handled; input stays queued for after the wait, and no timer fires (X11ExcludeTimers; notify()
// holds back any that still comes, as it does every event that is not drawing).
void Application::RepaintWhileWaiting() {
  processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

// The events that only draw, from what the widgets hold: painting a grid or a navigator reads
// the rows and states they last heard, never the dataset.
bool Application::OnlyDraws(const QEvent* event) {
  switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Expose:
    case QEvent::PlatformSurface:
    case QEvent::DeferredDelete:  // Qt delivers it only where it is safe, as at any other time
      return true;
    default:
      return false;
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // While the engine waits on a server nothing may act on the data: the window repaints, and
  // every other event is dropped: a timer fires again after the wait, input was kept queued, and
  // a queued call (a screen reader's click) is lost as a click during the wait would be.
  if (engine::waitingOnServer() && !OnlyDraws(event)) {
    return false;
  }
  dispatching_.push_back(event);
  bool handled = false;
  try {
    handled = QApplication::notify(receiver, event);
  } catch (...) {
    // An error that reaches here passed through Qt's frames, a fault of the handler that let it
    // out: a checked build stops on it, so that no test passes over one.
    if (ALMAZI_CHECKED) {
      AbortOnEscapedError(std::current_exception());
    }
    ReportError(std::current_exception());
  }
  dispatching_.pop_back();
  cancelledPresses_.remove(event);
  return handled;
}

void Application::AbortOnEscapedError(const std::exception_ptr& error) {
  const ErrorDescription description = DescribeError(error);
  std::fprintf(stderr, "An error escaped an event handler into Qt: %s: %s\n", qPrintable(description.className),
               qPrintable(description.message));
  std::abort();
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
