#pragma once
// The program's command line, read before the application object exists, so that --help,
// --version and a mistyped option answer without a display. Qt's own options (-platform NAME,
// -style NAME, ...) are accepted and left for the application object to take.
#include <string>

namespace app {

// The exit code of a command line that could not be read.
constexpr int kExitUsage = 2;

// What the command line asks for. An option of kOptions (command_line.cpp) sets its field here.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::string exportCsv;  // --export-csv FILE: the table written as CSV to FILE ("-": standard output)
  std::string platform;  // Qt's -platform NAME: the window needs no display of the environment's
  std::string display;   // Qt's -display NAME: the X display to use in place of DISPLAY's
};

// The options read, or the one line that says why the command line is refused: an unknown
// option, an option's missing or unexpected value, or an argument (the program takes none).
struct ParsedCommandLine {
  CommandLine options;
  std::string error;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help prints: the synopsis and each option, ending in a line break.
std::string UsageText();

// The line --version prints, without its line break.
std::string VersionText();

}  // namespace app
