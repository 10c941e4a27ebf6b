#pragma once
// A virtual X server of the test's own, on a display number it picks itself.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"

namespace app_testing {

class XvfbServer {
 public:
  // Starts Xvfb with a screen of that size (1600x1000 unless told) at 96 dots per inch, keeping
  // its root properties (Xft.dpi) when the last client leaves, and waits, up to the timeout, for
  // it to report its display; Display() is empty when it did not.
  explicit XvfbServer(std::chrono::milliseconds timeout, const std::string& screen = "1600x1000x24") {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]),
                                                                      "-screen", "0", screen, "-dpi", "96", "-nolisten",
                                                                      "tcp", "-noreset"});
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (number.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      char buffer[16];
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        break;
      }
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) {
      display_ = ":" + number.substr(0, number.find('\n'));
    }
  }

  const std::string& Display() const { return display_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  std::string display_;
};

}  // namespace app_testing
