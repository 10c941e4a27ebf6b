#include "app/application_shell.h"

#include <QMessageBox>
#include <cstdio>
#include <new>
#include <utility>

#include "app/Unit1.h"
#include "app/application.h"
#include "app/error_text.h"
#include "app/throw_site.h"
#include "data/controls/plain_dialog.h"

namespace app {

namespace {

// Allocates a form, stores it in `reference` and then constructs it, so that the reference is
// set while the form is being created; a failure clears it and frees the memory.
template <typename T>
void CreateForm(T*& reference) {
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);
  try {
    reference = new (memory) T();
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
}

}  // namespace

int Run(int argc, char** argv) {
  Application::PrepareEnvironment();
  Application application(argc, argv);
  return RunMainForm(application);
}

int RunMainForm(Application& application) {
  try {
    CreateForm(Form1);
  } catch (...) {
    ReportStartupFailure(std::current_exception());
    return 1;
  }
  Form1->show();
  application.exec();
  delete std::exchange(Form1, nullptr);
  return 0;
}

void ReportStartupFailure(const std::exception_ptr& error) {
  const ErrorDescription description = DescribeError(error);
  const ThrowSite site = ThrowSiteOf(description.object, description.type);
  const QString text =
      StartupErrorText(description.className, QString::fromLocal8Bit(site.module), site.offset, description.message);
  std::fputs(text.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  // A label breaks lines at "\n" alone.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), QString(text).remove(u'\r'),
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  controls::MakePlainDialog(box);
  box.exec();
}

}  // namespace app
