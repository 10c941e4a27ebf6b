#pragma once
// Child processes for the tests that run a program of their own: the test binary itself at
// another screen density, the X server, the built program and xdotool.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app_testing {

// Environment changes for a child: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
 public:
  // Starts argv[0] (searched on PATH) with the test's environment plus `changes`; stdout and
  // stderr go to the files given, or stay the test's own when empty. The child inherits the
  // descriptors that are not close-on-exec.
  ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {},
               const std::filesystem::path& stdoutFile = {}, const std::filesystem::path& stderrFile = {});
  // Kills the child when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The exit code once the child has ended within the timeout (128 + signal when killed).
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct CommandResult {
  std::optional<int> exitCode;  // nothing when it did not end within the timeout
  std::string output;           // its standard output
};

// Runs a command to its end and returns its standard output.
CommandResult RunCommand(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                         std::chrono::milliseconds timeout);

// Whether a program is found on PATH.
bool OnPath(const std::string& program);

// The file's whole content ("" when missing).
std::string ReadFile(const std::filesystem::path& file);

}  // namespace app_testing
