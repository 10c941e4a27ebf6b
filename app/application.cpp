#include "app/application.h"

#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdlib>

#include "app/application_title.h"
#include "app/error_text.h"
#include "data/exceptions.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it cannot sit in app::.
static void InitResources() { Q_INIT_RESOURCE(almazi); }

namespace app {

void Application::PrepareEnvironment() { setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1); }

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(QString::fromLocal8Bit(argc > 0 ? argv[0] : ""))) {
  InitResources();
  setApplicationName(title_);
  setDesktopFileName(title_);
  QIcon icon;
  icon.addFile(QStringLiteral(":/MAINICON/32.png"));
  icon.addFile(QStringLiteral(":/MAINICON/256.png"));
  setWindowIcon(icon);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
  }
  return false;
}

void Application::HandleException(const std::exception_ptr& error) {
  if (QWidget* grabber = QWidget::mouseGrabber()) {
    grabber->releaseMouse();
  }
  try {
    std::rethrow_exception(error);
  } catch (const data::EAbort&) {
    return;
  } catch (...) {
  }
  ShowException(DescribeError(error).message);
}

void Application::ShowException(const QString& message) {
  const QPointer<QWidget> window = activeWindow();
  const QPointer<QWidget> focus = focusWidget();
  QMessageBox box(QMessageBox::Critical, title_, LoopMessageText(message), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  if (window) {
    window->activateWindow();
  }
  if (focus) {
    focus->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace app
