// The entry point: read the command line, answer --help and --version or refuse a wrong option,
// or export the table as CSV with no window; else make sure of a display, then initialise the
// application object, create the main window, run the message loop and end the program. Nothing
// before Run needs a display.
#include <cstdio>

#include "app/application_shell.h"
#include "app/command_line.h"
#include "app/csv_export_command.h"
#include "app/display_probe.h"

int main(int argc, char** argv) {
  const app::ParsedCommandLine parsed = app::ParseCommandLine(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return app::kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(app::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("%s\n", app::VersionText().c_str());
    return 0;
  }
  if (!parsed.options.exportCsv.empty()) {
    return app::RunCsvExportCommand(parsed.options.exportCsv);  // no window, no display
  }
  if (const std::optional<std::string> missing = app::MissingDisplay(parsed.options)) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 1;
  }
  return app::Run(argc, argv);
}
