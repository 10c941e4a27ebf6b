#include "app/display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace app {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Whether something accepts a connection at the Unix socket `path`; a leading '\0' names one of
// Linux's abstract sockets.
bool Accepts(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return true;  // no way to tell: left to Qt
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::min(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), length);
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address),
              static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length)) == 0;
  close(fd);
  return accepted;
}

// Whether an X server on this machine listens for the display `name`, where libxcb looks for it:
// its abstract socket, then its socket file. A display on another host counts as reachable.
bool XServerListens(std::string_view name) {
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) {
    return true;  // not the host:display form
  }
  const std::string_view host = name.substr(0, colon);
  if (!host.empty() && host != "unix") {
    return true;
  }
  std::string_view number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return true;
  }
  const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
  return Accepts(std::string(1, '\0') + socket) || Accepts(socket);
}

}  // namespace

std::optional<std::string> MissingDisplay(const CommandLine& options) {
  if (!options.platform.empty() || !Environment("QT_QPA_PLATFORM").empty()) {
    return std::nullopt;
  }
  const std::string display = !options.display.empty() ? options.display : Environment("DISPLAY");
  const bool wayland = !Environment("WAYLAND_DISPLAY").empty();
  if (display.empty() && !wayland) {
    return "almazi: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  if (!display.empty() && !wayland && !XServerListens(display)) {
    std::string shown = display;
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return "almazi: cannot open the display '" + shown + "': no X server listens there";
  }
  return std::nullopt;
}

}  // namespace app
