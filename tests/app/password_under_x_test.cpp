// The built program on an encrypted table, on a real X server of the test's own, answered with
// xdotool as a user would: the dialog "Enter password" comes before the window, and nothing of
// the password or the table's records is left in the clear anywhere the program writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "support/encrypted_file.h"
#include "support/temp_dir.h"
#include "xvfb_server.h"

namespace app_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassword = "Kimberley-1871";
constexpr const char* kValue = "Excelsior";  // a value of the table

class PasswordUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    server_ = std::make_unique<XvfbServer>(15s);
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    for (const char* folder : {"runtime", "tables", "cache", "config/dbengine", "data"}) {
      fs::create_directories(dir_ / folder);
    }
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    testing_support::ExecKeyed(dir_ / "tables" / "Almazi.db", testing_support::kSqlCipher4, kPassword,
                               "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INTEGER);"
                               "INSERT INTO ALMAZI VALUES (1, 'Excelsior', 1893), (2, 'Jubilee', 1895);");
    std::ofstream(dir_ / "config" / "dbengine" / "aliases.ini")
        << "[STANDARD2]\ndriver = sqlite\npath = " << (dir_ / "tables").string() << "\n";
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{ALMAZI_BIN_DIR "/almazi"},
                                              EnvironmentChanges{{"DISPLAY", server_->Display()},
                                                                 {"DBENGINE_CONFIG", std::nullopt},
                                                                 {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                                                 {"XDG_CACHE_HOME", (dir_ / "cache").string()},
                                                                 {"XDG_DATA_HOME", (dir_ / "data").string()},
                                                                 {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                                                 {"QT_QPA_PLATFORM", std::nullopt}},
                                              dir_ / "stdout", dir_ / "stderr");
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"DISPLAY", server_->Display()}}, 10s).output;
  }

  // The first visible window whose name matches and which is not `other` ("" when none came).
  std::string WaitForWindow(const std::string& namePattern, const std::string& other = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string found = Xdotool({"search", "--onlyvisible", "--name", namePattern});
      const std::string first = found.substr(0, found.find('\n'));
      if (!first.empty() && first != other) {
        return first;
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  void Answer(const std::string& window, const std::string& text, const std::string& key) {
    Xdotool({"windowfocus", "--sync", window});
    if (!text.empty()) {
      Xdotool({"type", "--delay", "20", text});
    }
    Xdotool({"key", key});
  }

  // Every file the program could have written (all but the encrypted table file itself) and its
  // output: none holds the password or a value of the table.
  void ExpectNothingInTheClear() {
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file() || entry.path() == dir_ / "tables" / "Almazi.db") {
        continue;
      }
      const std::string bytes = testing_support::FileBytes(entry.path());
      EXPECT_EQ(bytes.find(kPassword), std::string::npos) << entry.path();
      EXPECT_EQ(bytes.find(kValue), std::string::npos) << entry.path();
    }
  }

  std::string Stderr() { return ReadFile(dir_ / "stderr"); }

  testing_support::TempDir dir_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChildProcess> program_;  // ends before the server
};

TEST_F(PasswordUnderX, ThePasswordTypedAndReturnShowTheTable) {
  const std::string dialog = WaitForWindow("^Enter password$");
  ASSERT_FALSE(dialog.empty()) << Stderr();
  EXPECT_EQ(Xdotool({"search", "--name", "^Form1$"}), "") << "the window waits for the password";
  Answer(dialog, kPassword, "Return");
  const std::string window = WaitForWindow("^Form1$");
  ASSERT_FALSE(window.empty()) << Stderr();
  // The table is there: Down moves to the second record and Ctrl+End past it, with no error box.
  Xdotool({"windowfocus", "--sync", window});
  Xdotool({"key", "Down", "ctrl+End"});
  std::this_thread::sleep_for(1s);  // the program's idle time: its count and any caching
  EXPECT_EQ(Xdotool({"search", "--onlyvisible", "--name", "^almazi$"}), "") << "an error box came up";
  EXPECT_FALSE(program_->WaitFor(0ms).has_value());
  ExpectNothingInTheClear();
}

TEST_F(PasswordUnderX, AWrongPasswordThenCancelEndsInApplicationErrorAndExitCode1) {
  const std::string dialog = WaitForWindow("^Enter password$");
  ASSERT_FALSE(dialog.empty()) << Stderr();
  Answer(dialog, std::string(kPassword) + "x", "Return");
  const std::string again = WaitForWindow("^Enter password$", dialog);
  ASSERT_FALSE(again.empty()) << Stderr();
  Answer(again, "", "Escape");
  const std::string box = WaitForWindow("^Application Error$");
  ASSERT_FALSE(box.empty()) << Stderr();
  Xdotool({"windowfocus", "--sync", box});
  Xdotool({"key", "Return"});
  EXPECT_EQ(program_->WaitFor(15s), 1);
  const std::string written = Stderr();
  EXPECT_NE(written.find("Exception EDBEngineError in module almazi"), std::string::npos) << written;
  EXPECT_NE(written.find("The table is encrypted and no password given opened it."), std::string::npos) << written;
  ExpectNothingInTheClear();
}

}  // namespace
}  // namespace app_testing
