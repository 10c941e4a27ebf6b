#pragma once
// The command line's export: `almazi --export-csv FILE` writes the table of the main window's
// alias to FILE as CSV (core/csv_export.h; FILE "-" is standard output) and exits, without a
// window or a display. An error is one line on standard error and exit code 1.
#include <string>

namespace app {

// Exports the table to `target` ("-": standard output); the exit code.
int RunCsvExportCommand(const std::string& target);

}  // namespace app
