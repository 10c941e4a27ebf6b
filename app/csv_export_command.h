#pragma once
// The command line's export: `almazi --export-csv FILE` writes the table of the main window's
// alias to FILE as CSV (core/csv_export.h; FILE "-" is standard output) and exits, without a
// window or a display. An error is one line on standard error and exit code 1.
#include <optional>

namespace app {

// The exit code when the arguments ask for the export, nothing when they do not.
std::optional<int> RunCsvExportCommand(int argc, char** argv);

}  // namespace app
