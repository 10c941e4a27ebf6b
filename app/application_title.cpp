/*
 * Turns an executable path into the application's title using string slicing alone.
 */
#include "app/application_title.h"

namespace app {

namespace {
constexpr qsizetype kMaxPathLength = 255;
}

QString ApplicationTitle(const QString& executablePath) {
  const QString path = executablePath.left(kMaxPathLength);
  // With no '/', lastIndexOf gives -1, so mid(0) keeps the whole path.
  QString name = path.mid(path.lastIndexOf(u'/') + 1);
  if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
    name.truncate(dot);
  }
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace app
