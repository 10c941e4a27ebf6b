#pragma once
// The application title, derived from the executable's path.
#include <QString>

namespace app {

// The path's first 255 characters, then the text after the last "/", cut at the first ".",
// with everything after its first character lowered: "/opt/MYDATA.V2.EXE" gives "Mydata".
QString ApplicationTitle(const QString& executablePath);

}  // namespace app
