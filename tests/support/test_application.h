#pragma once
// The QApplication of the widget tests: like the program's, it is the controls' error reporter
// and catches, as a last resort, every exception that still leaves an event handler; it records
// the messages instead of showing a box.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/controls/error_reporter.h"
#include "data/core/require.h"

namespace testing_support {

class TestApplication : public QApplication {
 public:
  TestApplication(int& argc, char** argv) : QApplication(argc, argv) {
    controls::SetErrorReporter([](const std::exception_ptr& error) { errors().push_back(MessageOf(error)); });
  }
  ~TestApplication() override { controls::SetErrorReporter({}); }

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      const std::string message = MessageOf(std::current_exception());
      // As the program's own: an error through Qt's frames stops a checked build.
      if (ALMAZI_CHECKED) {
        std::fprintf(stderr, "An error escaped an event handler into Qt: %s\n", message.c_str());
        std::abort();
      }
      errors().push_back(message);
      escaped().push_back(message);
    }
    return false;
  }

  // The messages of the errors reported or caught since the last TakeErrors().
  static std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
  }
  static std::vector<std::string> TakeErrors() {
    std::vector<std::string> out;
    out.swap(errors());
    return out;
  }
  // Those among them that reached notify(): they passed through Qt's frames.
  static std::vector<std::string>& escaped() {
    static std::vector<std::string> list;
    return list;
  }

 private:
  static std::string MessageOf(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown error";
    }
  }
};

// main() of a widget test binary: offscreen unless told otherwise.
inline int RunWidgetTests(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
  ::testing::InitGoogleTest(&argc, argv);
  TestApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace testing_support
