/*
 * The installed reporter lives in a function-local static, so it exists on first use. ReportError
 * writes the error's message to standard error when no reporter is set or when the reporter itself
 * throws.
 */
#include "data/controls/error_reporter.h"

#include <cstdio>

namespace controls {

namespace {

TErrorReporter& Installed() {
  static TErrorReporter reporter;
  return reporter;
}

void WriteToStandardError(const std::exception_ptr& error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fputs("unknown error\n", stderr);
  }
}

}  // namespace

// std::exchange returns the previous reporter, which may be empty.
TErrorReporter SetErrorReporter(TErrorReporter reporter) { return std::exchange(Installed(), std::move(reporter)); }

void ReportError(const std::exception_ptr& error) noexcept {
  if (!Installed()) {
    WriteToStandardError(error);
    return;
  }
  try {
    Installed()(error);
  } catch (...) {
    WriteToStandardError(std::current_exception());
  }
}

}  // namespace controls
