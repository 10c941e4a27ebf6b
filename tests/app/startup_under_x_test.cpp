// The built program on a real X server of the test's own, driven with xdotool as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "child_process.h"
#include "support/almazi_table.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"
#include "xvfb_server.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;

const std::string kProbe = ALMAZI_BIN_DIR "/almazi_startup_probe";

// A frame as the probe read it back from the X server: the rows painted, the records held with
// text, the rows that fit, and the height of the current row's indicator mark.
struct ProbeFrame {
  int painted = 0, held = 0, fit = 0, mark = 0;
};

std::map<std::string, ProbeFrame> ProbeFrames(const std::string& printed) {
  std::map<std::string, ProbeFrame> frames;
  const std::regex line(R"(frame (\S+) painted (\d+) held (\d+) fit (\d+) mark (\d+))");
  for (std::sregex_iterator it(printed.begin(), printed.end(), line), end; it != end; ++it) {
    frames[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
  }
  return frames;
}

class StartupUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      GTEST_SKIP() << "needs Xvfb and xdotool";
    }
    server_ = std::make_unique<XvfbServer>(15s, "1600x1600x24");  // room for a window twice as tall
    ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
    std::filesystem::create_directory(dir_ / "runtime");
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
  }

  // The program's environment: this display, the alias folder given, nothing of the test's.
  EnvironmentChanges Environment(const std::filesystem::path& aliasFolder) {
    std::ofstream(dir_ / "aliases.ini") << "[STANDARD2]\ndriver = sqlite\npath = " << aliasFolder.string() << "\n";
    return {{"DISPLAY", server_->Display()},
            {"DBENGINE_CONFIG", (dir_ / "aliases.ini").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"QT_QPA_PLATFORM", std::nullopt},
            {"QT_FONT_DPI", std::nullopt},
            {"QT_ENABLE_HIGHDPI_SCALING", std::nullopt}};
  }

  // A window manager on the display, as on a desktop, when one is installed (null when not).
  std::unique_ptr<ChildProcess> StartWindowManager() {
    if (!OnPath("openbox")) {
      return nullptr;
    }
    auto manager = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox"},
                                                  EnvironmentChanges{{"DISPLAY", server_->Display()}},
                                                  dir_ / "wm.stdout", dir_ / "wm.stderr");
    // Ready once it names itself on the root window.
    for (int i = 0; i < 50; ++i) {
      if (RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", server_->Display()}}, 5s)
              .output.find("window id") != std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    return manager;
  }

  // The start-up probe (bench/startup_probe.cpp) in that mode on a table of 300 records of four
  // columns, to its end: what it printed, its exit code checked.
  std::string RunProbe(const std::string& mode) {
    const auto file = dir_ / "tables" / "Almazi.db";
    if (!std::filesystem::exists(file)) {
      std::filesystem::create_directory(dir_ / "tables");
      testing_support::ExecSql(file,
                               "CREATE TABLE ALMAZI (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), CITY VARCHAR(20), "
                               "YEAR_1 INTEGER)");
      testing_support::ExecSql(file, testing_support::NumberedRows("ALMAZI", 300));
    }
    ChildProcess run({kProbe, mode}, Environment(dir_ / "tables"), dir_ / "stdout", dir_ / "stderr");
    const std::optional<int> code = run.WaitFor(90s);
    const std::string printed = ReadFile(dir_ / "stdout");
    EXPECT_EQ(code, 0) << printed << ReadFile(dir_ / "stderr");
    return printed;
  }

  std::string Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, {{"DISPLAY", server_->Display()}}, 10s).output;
  }

  // The first window whose name matches, waited for up to the timeout ("" when none came).
  std::string WaitForWindow(const std::string& namePattern, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string found = Xdotool({"search", "--name", namePattern});
      if (!found.empty()) {
        return found.substr(0, found.find('\n'));
      }
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  // Starts the program on a table of two records and waits for its window ("" when none came).
  std::string StartOnTwoRecords() {
    std::filesystem::create_directory(dir_ / "tables");
    testing_support::WriteAlmazi(dir_ / "tables" / "Almazi.db", {"1900", "1700"});
    program_ = std::make_unique<ChildProcess>(std::vector<std::string>{ALMAZI_BIN_DIR "/almazi"},
                                              Environment(dir_ / "tables"), dir_ / "stdout", dir_ / "stderr");
    return WaitForWindow("^Form1$", 20s);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChildProcess> program_;  // ends before the server
};

TEST_F(StartupUnderX, AnAliasPointingNowhereEndsInApplicationErrorAndExitCode1) {
  ChildProcess program({ALMAZI_BIN_DIR "/almazi"}, Environment(dir_ / "nowhere"), dir_ / "stdout", dir_ / "stderr");
  ASSERT_TRUE(program.Started());
  const std::string box = WaitForWindow("^Application Error$", 20s);
  ASSERT_FALSE(box.empty()) << ReadFile(dir_ / "stderr");
  EXPECT_EQ(Xdotool({"search", "--name", "^Form1$"}), "");
  Xdotool({"windowfocus", "--sync", box});
  Xdotool({"key", "Return"});
  EXPECT_EQ(program.WaitFor(15s), 1);
  const std::string written = ReadFile(dir_ / "stderr");
  const std::regex text(
      R"(Exception EDBEngineError in module almazi at [0-9A-F]{8}\.\r\n[\s\S]*nowhere[\s\S]*\.\r\n$)");
  EXPECT_TRUE(std::regex_search(written, text)) << written;
}

TEST_F(StartupUnderX, TheWindowIsCalledForm1AtItsStoredPlaceAndSizeWithItsIconAtEachSize) {
  const std::string window = StartOnTwoRecords();
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "stderr");
  EXPECT_EQ(Xdotool({"getwindowname", window}), "Form1\n");
  const std::string geometry = Xdotool({"getwindowgeometry", window});
  EXPECT_NE(geometry.find("Position: 258,198"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Geometry: 1080x529"), std::string::npos) << geometry;
  // The icon is offered to the window manager at each size drawn, from 16 pixels up.
  if (OnPath("xprop")) {
    const std::string icon =
        RunCommand({"xprop", "-id", window, "_NET_WM_ICON"}, {{"DISPLAY", server_->Display()}}, 10s).output;
    for (const char* size : {"16 x 16", "32 x 32", "48 x 48", "64 x 64", "128 x 128"}) {
      EXPECT_NE(icon.find(std::string("Icon (") + size + ")"), std::string::npos) << size;
    }
  }
  EXPECT_FALSE(program_->WaitFor(0ms).has_value());
}

// With no window manager to do it, the program itself gives the keyboard back to its window once
// a box it showed has gone: the navigator's Delete confirmation and the error box of Button3.
TEST_F(StartupUnderX, TheWindowHasTheKeyboardAgainAfterABox) {
  const std::string window = StartOnTwoRecords();
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "stderr");
  const struct {
    const char* what;
    std::string x, y;  // the click, in the window's pixels
    std::string boxName, answer;
  } cases[] = {
      {"Delete, then Cancel", "180", "460", "^Confirm$", "Escape"},  // the sixth of the navigator's buttons
      {"Button3's error", "845", "476", "^almazi$", "Return"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Xdotool({"windowfocus", "--sync", window});
    Xdotool({"mousemove", "--window", window, c.x, c.y, "click", "1"});
    const std::string box = WaitForWindow(c.boxName, 10s);
    ASSERT_FALSE(box.empty());
    Xdotool({"windowfocus", "--sync", box});
    Xdotool({"key", c.answer});
    std::string focus;
    for (int i = 0; i < 50 && focus != window + "\n"; ++i) {
      std::this_thread::sleep_for(100ms);
      focus = Xdotool({"getwindowfocus"});
    }
    EXPECT_EQ(focus, window + "\n");
  }
  EXPECT_EQ(testing_support::QueryText(dir_ / "tables" / "Almazi.db", "SELECT count(*) FROM ALMAZI"), "2");
  EXPECT_FALSE(program_->WaitFor(0ms).has_value());
}

// The grid's copy and paste reach the X clipboard, which another program (xclip) reads and fills.
TEST_F(StartupUnderX, CopyAndPasteGoThroughTheXClipboard) {
  if (!OnPath("xclip")) {
    GTEST_SKIP() << "needs xclip";
  }
  const std::string window = StartOnTwoRecords();
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "stderr");
  const EnvironmentChanges display{{"DISPLAY", server_->Display()}};
  Xdotool({"windowfocus", "--sync", window});
  Xdotool({"key", "Right", "ctrl+c"});  // the first record's NAME
  std::string copied;
  for (int i = 0; i < 50 && copied != "N1"; ++i) {
    std::this_thread::sleep_for(100ms);
    copied = RunCommand({"xclip", "-selection", "clipboard", "-o"}, display, 5s).output;
  }
  EXPECT_EQ(copied, "N1");

  // xclip keeps serving the text from the background until the server ends.
  RunCommand({"sh", "-c", "printf 'Zed\\nmore' | xclip -selection clipboard -i >/dev/null 2>&1"}, display, 5s);
  Xdotool({"windowfocus", "--sync", window});
  Xdotool({"key", "ctrl+v", "Down"});  // pasted, then posted by the move
  const auto file = dir_ / "tables" / "Almazi.db";
  std::string stored;
  for (int i = 0; i < 50 && stored != "Zed"; ++i) {
    std::this_thread::sleep_for(100ms);
    stored = testing_support::QueryText(file, "SELECT NAME FROM ALMAZI WHERE ID=1");
  }
  EXPECT_EQ(stored, "Zed");
  EXPECT_FALSE(program_->WaitFor(0ms).has_value());
}

// What the user sees, read back from the X server by the start-up probe: every row that fits is
// painted from the first frame with no key pressed, and again once the window is twice as tall,
// maximised, restored and back to its height, after a column move and after Refresh.
TEST_F(StartupUnderX, EveryRowThatFitsIsPaintedWithoutAKey) {
  if (!std::filesystem::exists(kProbe)) {
    GTEST_SKIP() << "needs the start-up probe, built with the benchmarks";
  }
  const std::unique_ptr<ChildProcess> manager = StartWindowManager();
  RecordProperty("window_manager", manager ? "openbox" : "none");
  const std::string printed = RunProbe("--frames");

  std::map<std::string, ProbeFrame> frames = ProbeFrames(printed);
  for (const char* what : {"start-up", "taller", "maximised", "restored", "shorter", "column-moved", "refreshed"}) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(frames.count(what)) << printed;
    const ProbeFrame& f = frames[what];
    EXPECT_GT(f.fit, 1);
    EXPECT_EQ(f.held, f.fit);
    EXPECT_EQ(f.painted, f.fit);
  }
  EXPECT_GE(frames["taller"].fit, 2 * frames["start-up"].fit);
  EXPECT_GT(frames["maximised"].fit, frames["taller"].fit);
  EXPECT_EQ(frames["shorter"].fit, frames["start-up"].fit);
}

// At 144 and 192 dpi (Xft.dpi, as a desktop sets it) the indicator's marks grow with the rows:
// each mark, measured on the screen, is one and a half and twice its height at 96 dpi.
TEST_F(StartupUnderX, TheIndicatorMarksGrowWithTheDensity) {
  if (!std::filesystem::exists(kProbe) || !OnPath("xprop")) {
    GTEST_SKIP() << "needs the start-up probe, built with the benchmarks, and xprop";
  }
  std::map<int, std::map<std::string, ProbeFrame>> byDpi;
  for (int dpi : {96, 144, 192}) {
    RunCommand({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                "Xft.dpi:\t" + std::to_string(dpi) + "\n"},
               {{"DISPLAY", server_->Display()}}, 5s);
    byDpi[dpi] = ProbeFrames(RunProbe("--marks"));
  }
  for (const char* state : {"start-up", "edit", "insert"}) {
    SCOPED_TRACE(state);
    const int at96 = byDpi[96][state].mark;
    EXPECT_GE(at96, 7);
    EXPECT_EQ(byDpi[144][state].mark, (3 * at96 + 1) / 2);
    EXPECT_EQ(byDpi[192][state].mark, 2 * at96);
  }
}

}  // namespace
}  // namespace app_testing
