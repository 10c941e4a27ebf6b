// The login dialog of a server alias that names a user, in the built program on a real X server
// of the test's own, answered with xdotool as a user would. Skips without a test server.
#include <gtest/gtest.h>

#include <thread>

#include "child_process.h"
#include "support/pg_server.h"
#include "xvfb_server.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;

class LoginUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::PgServerAvailable()) {
      GTEST_SKIP() << "no test server (ALMAZI_PG_HOST): scripts/test.sh starts one";
    }
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    server_ = std::make_unique<XvfbServer>(15s);
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    alias_.emplace("STANDARD2", testing_support::PgEnv("ALMAZI_PG_USER"));
    alias_->exec(
        "CREATE TABLE almazi (id integer PRIMARY KEY, name varchar(30), year_1 integer);"
        "INSERT INTO almazi VALUES (1, 'Hope', 1666), (2, 'Cullinan', 1905)");
    std::filesystem::create_directory(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
    // Nothing of libpq's own password sources: only the dialog's answer logs in.
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{ALMAZI_BIN_DIR "/almazi"},
                                              EnvironmentChanges{{"DISPLAY", server_->Display()},
                                                                 {"DBENGINE_CONFIG", alias_->config().string()},
                                                                 {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                                                 {"PGPASSWORD", std::nullopt},
                                                                 {"PGPASSFILE", (dir_ / "no-pgpass").string()},
                                                                 {"QT_QPA_PLATFORM", std::nullopt}},
                                              dir_ / "stdout", dir_ / "stderr");
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"DISPLAY", server_->Display()}}, 10s).output;
  }

  // The first window whose name matches and which is not `other`, waited for ("" when none came).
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

  // Types into the dialog (the password field has the focus) and presses a key.
  void Answer(const std::string& window, const std::string& text, const std::string& key) {
    Xdotool({"windowfocus", "--sync", window});
    if (!text.empty()) {
      Xdotool({"type", "--delay", "20", text});
    }
    Xdotool({"key", key});
  }

  std::string Stderr() { return ReadFile(dir_ / "stderr"); }

  testing_support::TempDir dir_;
  std::unique_ptr<XvfbServer> server_;
  std::optional<testing_support::PgAlias> alias_;
  std::unique_ptr<ChildProcess> program_;  // ends before the server
};

TEST_F(LoginUnderX, TheRightPasswordOpensTheTable) {
  const std::string dialog = WaitForWindow("^Database Login$");
  ASSERT_FALSE(dialog.empty()) << Stderr();
  EXPECT_EQ(Xdotool({"search", "--name", "^Form1$"}), "") << "the window waits for the login";
  Answer(dialog, testing_support::PgEnv("ALMAZI_PG_PASSWORD"), "Return");
  EXPECT_FALSE(WaitForWindow("^Form1$").empty()) << Stderr();
  EXPECT_FALSE(program_->WaitFor(0ms).has_value());
}

TEST_F(LoginUnderX, CancelEndsStartUpWithCannotConnect) {
  const std::string dialog = WaitForWindow("^Database Login$");
  ASSERT_FALSE(dialog.empty()) << Stderr();
  Answer(dialog, "", "Escape");
  const std::string box = WaitForWindow("^Application Error$");
  ASSERT_FALSE(box.empty()) << Stderr();
  Xdotool({"windowfocus", "--sync", box});
  Xdotool({"key", "Return"});
  EXPECT_EQ(program_->WaitFor(15s), 1);
  EXPECT_NE(Stderr().find("Exception EDatabaseError in module almazi"), std::string::npos) << Stderr();
  EXPECT_NE(Stderr().find("Cannot connect to database 'STANDARD2'."), std::string::npos) << Stderr();
}

// A wrong password shows the dialog again, up to three tries; the server's refusal then stands.
TEST_F(LoginUnderX, AWrongPasswordIsAskedAgainThreeTimesInAll) {
  const std::string wrong = "not-" + testing_support::PgEnv("ALMAZI_PG_PASSWORD");
  std::string dialog = WaitForWindow("^Database Login$");
  ASSERT_FALSE(dialog.empty()) << Stderr();
  for (int attempt = 1; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    Answer(dialog, wrong, "Return");
    dialog = WaitForWindow("^Database Login$", dialog);
    ASSERT_FALSE(dialog.empty()) << Stderr();
  }
  Answer(dialog, wrong, "Return");
  const std::string box = WaitForWindow("^Application Error$");
  ASSERT_FALSE(box.empty()) << Stderr();
  Xdotool({"windowfocus", "--sync", box});
  Xdotool({"key", "Return"});
  EXPECT_EQ(program_->WaitFor(15s), 1);
  const std::string written = Stderr();
  EXPECT_NE(written.find("password authentication failed"), std::string::npos) << written;
  EXPECT_EQ(written.find(wrong), std::string::npos) << "the password is never shown";
}

}  // namespace
}  // namespace app_testing
