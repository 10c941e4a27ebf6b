/*
 * Runs child processes through posix_spawnp, with the current environment plus changes and,
 * optionally, stdout and stderr sent to files, then polls them for an exit code. ChildProcess
 * keeps the pid and, once the child is reaped, its status; the destructor kills and reaps only a
 * child that has not been reaped yet. RunCommand pairs one child with a temporary stdout file,
 * which it reads after the child object is gone.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace app_testing {

namespace {

std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Each variable named in changes is dropped from the inherited set; a present value adds it
    // back at the end, so every name appears at most once. An entry with no '=' is matched by its
    // whole text.
    if (changes.count(text.substr(0, text.find('='))) == 0) {
      result.push_back(text);
    }
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      result.push_back(name + "=" + *value);
    }
  }
  return result;
}

// The pointers refer into the buffers of texts, so texts must outlive the result and stay
// unchanged; the final nullptr ends the array as posix_spawnp requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                           const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile) {
  std::vector<std::string> args = argv;
  std::vector<std::string> env = ChangedEnvironment(changes);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutFile.empty()) {
    // The child opens this file before the program starts, creating it with mode 0600 and
    // truncating any earlier content.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  if (!stderrFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  // argp[0] is searched for on PATH. On failure pid_ becomes -1, so Started() is false and neither
  // WaitFor nor the destructor acts on any process.
  if (posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // A child that WaitFor has already reaped is never signalled, because its pid may by now belong
  // to another process.
  if (Started() && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Started() && !status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A normal exit gives its own code; death by a signal gives 128 plus the signal number, so
      // SIGKILL (9) reads as 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                         std::chrono::milliseconds timeout) {
  testing_support::TempDir dir;
  const auto out = dir / "stdout";
  CommandResult result;
  {
    // The inner scope destroys the child before the file is read: a child still running after the
    // timeout is killed and reaped first, so nothing is still writing the output.
    ChildProcess child(argv, changes, out);
    result.exitCode = child.WaitFor(timeout);
  }
  result.output = ReadFile(out);
  return result;
}

bool OnPath(const std::string& program) {
  // An unset PATH is treated as empty, and empty entries are skipped instead of standing for the
  // current folder.
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    if (!folder.empty() && access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // The read is binary, so CR LF endings survive; a missing file streams nothing, which leaves the
  // result empty.
  text << in.rdbuf();
  return text.str();
}

}  // namespace app_testing
