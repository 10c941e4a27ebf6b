#pragma once
// The controls' error sink. Where Qt calls our code (an event handler, a slot, a timer's tick,
// a queued call), an error that ends that call is caught there and handed to the one reporter
// the application installs at start-up, never left to unwind through Qt's frames (Qt supports
// no exception through them, and its clean-ups would be skipped). Without a reporter, the
// error's message goes to standard error.
#include <exception>
#include <functional>
#include <utility>

namespace controls {

using TErrorReporter = std::function<void(const std::exception_ptr&)>;

// Installs the reporter and returns the one it replaces.
TErrorReporter SetErrorReporter(TErrorReporter reporter);

// Hands the error to the reporter; an error of the reporter itself goes to standard error.
void ReportError(const std::exception_ptr& error) noexcept;

// Runs `action` for Qt: an error it raises ends it and is reported. True when it finished.
template <typename F>
bool Guarded(F&& action) noexcept {
  try {
    std::forward<F>(action)();
    return true;
  } catch (...) {
    ReportError(std::current_exception());
    return false;
  }
}

}  // namespace controls
