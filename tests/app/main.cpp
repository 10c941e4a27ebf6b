// The shell's tests run under the program's own application object, on the offscreen platform
// unless told otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  app::Application::PrepareEnvironment();
  ::testing::InitGoogleTest(&argc, argv);
  app::Application application(argc, argv);
  return RUN_ALL_TESTS();
}
