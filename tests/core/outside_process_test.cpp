// Another SQLite program opening and closing the table while ours has it open: our locks must
// still be there, so that it does not take itself for the last connection and delete the WAL
// under us. Every post is seen by the other program at once, outlives a kill -9 of ours, and
// the file stays sound after both wrote to it, in WAL and in rollback-journal mode.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/core/table.h"
#include "support/sqlite_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AliasFolder;
using testing_support::ExecSql;
using testing_support::QueryText;

// The program under test in a child process, driven one command at a time over pipes so that
// the parent can act between its steps and kill it at will.
class Program {
 public:
  explicit Program(const fs::path& cache) {
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(commands[1]);
      close(answers[0]);
      setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      Serve(commands[0], answers[1]);
    }
    close(commands[0]);
    close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
  }
  ~Program() {
    if (pid_ > 0) {
      Kill();
    }
    close(commands_);
    close(answers_);
  }

  // "O" opens the table; "P<name>" inserts a record of that name and posts it; "Q" closes and
  // ends. The answer: "ok" or the error's text.
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return "no program";
    }
    std::string answer;
    char c = 0;
    while (read(answers_, &c, 1) == 1 && c != '\n') {
      answer += c;
    }
    return answer;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  void Wait() {
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  // The files the program holds open that were deleted from under it.
  int DeletedFilesHeld() const {
    int deleted = 0;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
      std::error_code ec;
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      deleted += target.find(" (deleted)") != std::string::npos ? 1 : 0;
    }
    return deleted;
  }

 private:
  [[noreturn]] static void Serve(int commands, int answers) {
    core::TTable table("Table1");
    std::string line;
    for (char c = 0; read(commands, &c, 1) == 1;) {
      if (c != '\n') {
        line += c;
        continue;
      }
      std::string answer = "ok";
      try {
        if (line == "O") {
          table.SetDatabaseName("OUTSIDE");
          table.SetTableName("T.db");
          table.Open();
        } else if (line[0] == 'P') {
          table.Append();
          table.FieldByName("NAME")->SetValue(engine::Value{line.substr(1)});
          table.Post();
        } else if (line == "Q") {
          table.Close();
          (void)!write(answers, "ok\n", 3);
          _exit(0);
        }
      } catch (const std::exception& e) {
        answer = e.what();
      }
      answer += "\n";
      (void)!write(answers, answer.data(), answer.size());
      line.clear();
    }
    _exit(0);
  }

  pid_t pid_ = 0;
  int commands_ = -1;
  int answers_ = -1;
};

// Another SQLite program: a process of its own that opens the file, runs `sql` and closes it.
std::string OtherProgram(const fs::path& file, const std::string& sql) {
  int out[2];
  if (pipe(out) != 0) {
    return "pipe";
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string result;
    try {
      ExecSql(file, sql);
      result = "ok";
    } catch (const std::exception& e) {
      result = e.what();
    }
    (void)!write(out[1], result.data(), result.size());
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    result.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  waitpid(pid, nullptr, 0);
  return result;
}

struct Case {
  const char* name;
  const char* journalMode;
  bool killed;  // the program is killed at the end, else it closes the table and exits
};

class OutsideProcess : public testing::TestWithParam<Case> {};

TEST_P(OutsideProcess, AnotherProgramOpeningAndClosingTheTableNeverLosesOurPosts) {
  const Case& c = GetParam();
  AliasFolder folder("OUTSIDE");
  testing_support::TempDir cache;
  const fs::path file = folder / "T.db";
  ExecSql(file, std::string("PRAGMA journal_mode=") + c.journalMode +
                    "; CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME TEXT);" + testing_support::NumberedRows("T", 20));
  // Twice: the second run starts from the engine's cache of the count, as a user's next start.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string suffix = std::to_string(run);
    Program program(cache.path());
    ASSERT_EQ(program.Ask("O"), "ok");
    ASSERT_EQ(OtherProgram(file, "SELECT count(*) FROM T"), "ok");  // opens and closes the file
    EXPECT_EQ(program.Ask("Pfirst" + suffix), "ok");
    EXPECT_EQ(QueryText(file, "SELECT count(*) FROM T WHERE NAME = 'first" + suffix + "'"), "1")
        << "the other program sees the post at once";
    EXPECT_EQ(program.DeletedFilesHeld(), 0) << "the WAL was deleted under the program";
    if (std::string(c.journalMode) == "WAL") {
      EXPECT_TRUE(fs::exists(folder / "T.db-wal"));
    }
    ASSERT_EQ(OtherProgram(file, "INSERT INTO T(NAME) VALUES ('outside" + suffix + "')"), "ok");
    EXPECT_EQ(program.Ask("Psecond" + suffix), "ok");
    EXPECT_EQ(QueryText(file, "SELECT count(*) FROM T WHERE NAME = 'second" + suffix + "'"), "1");
    EXPECT_EQ(program.DeletedFilesHeld(), 0);
    if (c.killed) {
      program.Kill();
    } else {
      EXPECT_EQ(program.Ask("Q"), "ok");
      program.Wait();
    }
    EXPECT_EQ(QueryText(file, "PRAGMA integrity_check"), "ok");
    for (const char* name : {"first", "outside", "second"}) {
      EXPECT_EQ(QueryText(file, "SELECT count(*) FROM T WHERE NAME = '" + std::string(name) + suffix + "'"), "1")
          << name << " lost";
    }
    EXPECT_EQ(QueryText(file, "SELECT count(*) FROM T"), std::to_string(20 + 3 * (run + 1)));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, OutsideProcess,
                         testing::Values(Case{"WalKilled", "WAL", true}, Case{"WalClosed", "WAL", false},
                                         Case{"RollbackKilled", "DELETE", true},
                                         Case{"RollbackClosed", "DELETE", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
