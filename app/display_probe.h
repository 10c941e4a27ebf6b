#pragma once
// Whether the window has a display to open on, asked before the application object exists:
// without one, Qt's platform plugin prints several lines and aborts the program.
#include <optional>
#include <string>

#include "app/command_line.h"

namespace app {

// Why no display can be opened, in one line, or nothing when one can (or when Qt is told its
// platform, by -platform or QT_QPA_PLATFORM, and so decides itself). An X display on this
// machine (":0", "unix:0.0") is tried at its socket; one on another host, and a Wayland display,
// are left to Qt.
std::optional<std::string> MissingDisplay(const CommandLine& options);

}  // namespace app
