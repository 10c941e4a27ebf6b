#pragma once
// Helpers for the engine's tests: environment overrides and checks on EngineError.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor.h"
#include "engine/engine_error.h"

namespace engine_test {

// Sets (or, with nullopt, unsets) environment variables, restoring them afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      set(name, value);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      set(it->first, it->second);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The EngineError that `action` throws; a test failure when it throws none.
inline engine::EngineError engineErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const engine::EngineError& e) {
    return e;
  }
  ADD_FAILURE() << "expected an EngineError";
  return engine::EngineError(engine::kErrNone, "no error");
}

// Expects the error to have `code` and its text to contain every fragment.
inline void expectError(const engine::EngineError& e, int code, const std::vector<std::string>& fragments) {
  EXPECT_EQ(e.code(), code) << e.text();
  for (const std::string& f : fragments) {
    EXPECT_NE(e.text().find(f), std::string::npos) << "missing \"" << f << "\" in:\n" << e.text();
  }
}

}  // namespace engine_test

namespace engine_test {

// Runs the cursor's background work (its count) to the end, as the program's idle time would.
inline void finishBackgroundWork(engine::Cursor& cursor) {
  for (int slice = 0; cursor.backgroundSlice(); ++slice) {
    ASSERT_LT(slice, 100000) << "the background work never ends";
  }
}

}  // namespace engine_test
