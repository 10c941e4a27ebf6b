// The command line: what it accepts and refuses, and the built program answering it, with no
// display at all where none is needed.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "child_process.h"
#include "support/temp_dir.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The defaults let a case stop after the last field it needs; help, version and platform are
// compared only when no error is expected.
struct ParseCase {
  std::vector<std::string> args;
  std::string error;  // the refusal's text ("" when accepted)
  bool help = false;
  bool version = false;
  std::string platform = {};
};

app::ParsedCommandLine Parse(const std::vector<std::string>& args) {
  // "almazi" fills argv[0], so the tested arguments start at index 1 as on a real command line;
  // the pointers refer into args, which outlives the call.
  std::vector<const char*> argv = {"almazi"};
  for (const std::string& a : args) {
    argv.push_back(a.c_str());
  }
  return app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, AcceptsItsOwnAndQtsOptionsAndRefusesTheRestInOneLine) {
  const std::string see = " (see 'almazi --help')";
  // Qt's own options are accepted with their values, but a value must be a separate argument
  // ("-platform=offscreen" is refused). "--" ends the options, so a later "--help" is an
  // unexpected argument. Newline and escape in a refused option are shown as '?'.
  const ParseCase cases[] = {
      {{}, ""},
      {{"--help"}, "", true},
      {{"--version"}, "", false, true},
      {{"--version", "--help"}, "", true, true},
      {{"--"}, ""},
      {{"-platform", "offscreen", "-style=fusion", "-reverse"}, "", false, false, "offscreen"},
      {{"-stylesheet", "a.qss", "-display", ":3"}, ""},
      {{"--frob"}, "almazi: unknown option '--frob'" + see},
      {{"-h"}, "almazi: unknown option '-h'" + see},
      {{"--help", "--frob=1"}, "almazi: unknown option '--frob=1'" + see},
      {{"-platform=offscreen"}, "almazi: unknown option '-platform=offscreen'" + see},
      {{"--help=yes"}, "almazi: option '--help' takes no value" + see},
      {{"-platform"}, "almazi: option '-platform' needs a value NAME" + see},
      {{"Almazi.db"}, "almazi: unexpected argument 'Almazi.db'" + see},
      {{"-"}, "almazi: unexpected argument '-'" + see},
      {{"--", "--help"}, "almazi: unexpected argument '--help'" + see},
      {{"--a\nb\x1b"}, "almazi: unknown option '--a?b?'" + see},
  };
  for (const ParseCase& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    const app::ParsedCommandLine parsed = Parse(c.args);
    EXPECT_EQ(parsed.error, c.error) << shown;
    if (c.error.empty()) {
      EXPECT_EQ(parsed.options.help, c.help) << shown;
      EXPECT_EQ(parsed.options.version, c.version) << shown;
      EXPECT_EQ(parsed.options.platform, c.platform) << shown;
    }
  }
}

TEST(CommandLine, TheHelpNamesEveryOptionOnALineOfItsOwn) {
  const std::string help = app::UsageText();
  // 23 is the length of "Usage: almazi [OPTION]\n", so the help must begin with exactly that line.
  EXPECT_EQ(help.substr(0, 23), "Usage: almazi [OPTION]\n");
  EXPECT_TRUE(std::regex_search(help, std::regex("\n  --help +show this help and exit\n"))) << help;
  EXPECT_TRUE(std::regex_search(help, std::regex("\n  --version +show the version and exit\n"))) << help;
  EXPECT_TRUE(std::regex_match(app::VersionText(), std::regex("almazi [0-9]+\\.[0-9]+\\.[0-9]+")));
}

// An X display number that nothing listens on here.
std::string UnusedDisplay() {
  // Counts up from 4321 and takes the first number that has no X socket file.
  for (int n = 4321;; ++n) {
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      return ":" + std::to_string(n);
    }
  }
}

struct ProgramCase {
  std::vector<std::string> args;
  std::optional<std::string> display;  // DISPLAY (WAYLAND_DISPLAY and QT_QPA_PLATFORM unset)
  int exitCode;
  std::string stdoutPattern;
  std::string stderrPattern;
};

// The built program, each run in a folder of its own with no alias file, no Wayland display and
// Qt told no platform; only the ones that would open the window have a DISPLAY at all.
TEST(CommandLine, TheProgramAnswersWithoutADisplayAndSaysInOneLineWhatItRefuses) {
  const std::string unused = UnusedDisplay();
  // Exit code 0 is for help and version, 2 for a refused command line and 1 when no display opens.
  // "table" is refused with 2 even though DISPLAY names a display, so arguments are checked before
  // any display is tried. An unset DISPLAY names the variable in the message.
  const ProgramCase cases[] = {
      {{"--help"}, std::nullopt, 0, "Usage: almazi \\[OPTION\\]\n[^]*--version[^]*", ""},
      {{"--version"}, std::nullopt, 0, "almazi [0-9.]+\n", ""},
      {{"--frob"}, std::nullopt, 2, "", "almazi: unknown option '--frob' \\(see 'almazi --help'\\)\n"},
      {{"table"}, unused, 2, "", "almazi: unexpected argument 'table'[^\n]*\n"},
      {{}, std::nullopt, 1, "", "almazi: no display to open the window on: [^\n]*DISPLAY[^\n]*\n"},
      {{}, "", 1, "", "almazi: no display to open the window on: [^\n]*\n"},
      {{}, unused, 1, "", "almazi: cannot open the display '" + unused + "': [^\n]*\n"},
      {{"-display", unused}, std::nullopt, 1, "", "almazi: cannot open the display '" + unused + "': [^\n]*\n"},
  };
  for (const ProgramCase& c : cases) {
    // Labels each failure with its arguments and DISPLAY, since one loop runs every case.
    const std::string shown = testing::PrintToString(c.args) + " DISPLAY=" + c.display.value_or("(unset)");
    testing_support::TempDir dir;
    std::vector<std::string> argv = {ALMAZI_BIN_DIR "/almazi"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // HOME and the XDG folders point into the fresh folder and DBENGINE_CONFIG is removed, so the
    // program sees none of the user's configuration and can write only inside dir.
    ChildProcess program(argv,
                         {{"DISPLAY", c.display},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"QT_QPA_PLATFORM", std::nullopt},
                          {"DBENGINE_CONFIG", std::nullopt},
                          {"HOME", dir.path().string()},
                          {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                          {"XDG_DATA_HOME", (dir.path() / "data").string()}},
                         dir.path() / "stdout", dir.path() / "stderr");
    ASSERT_TRUE(program.Started()) << shown;
    // WaitFor returns nothing if the program outlives 20 s, which then fails the comparison with
    // the expected code.
    EXPECT_EQ(program.WaitFor(20s), c.exitCode) << shown;
    EXPECT_TRUE(std::regex_match(ReadFile(dir.path() / "stdout"), std::regex(c.stdoutPattern)))
        << shown << "\n" << ReadFile(dir.path() / "stdout");
    EXPECT_TRUE(std::regex_match(ReadFile(dir.path() / "stderr"), std::regex(c.stderrPattern)))
        << shown << "\n" << ReadFile(dir.path() / "stderr");
    // Checked for every case, the display failures included, so each refusal must come before
    // anything creates XDG_DATA_HOME.
    EXPECT_FALSE(fs::exists(dir.path() / "data")) << shown << ": the engine was started";
  }
}

}  // namespace
}  // namespace app_testing
