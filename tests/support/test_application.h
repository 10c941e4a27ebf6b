#pragma once
// The QApplication of the widget tests: like the program's, it catches every exception that
// leaves an event handler, but records its message instead of showing a box.
#include <QApplication>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

class TestApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      errors().push_back(e.what());
    } catch (...) {
      errors().push_back("unknown error");
    }
    return false;
  }

  // The messages of the errors caught since the last TakeErrors().
  static std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
  }
  static std::vector<std::string> TakeErrors() {
    std::vector<std::string> out;
    out.swap(errors());
    return out;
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
