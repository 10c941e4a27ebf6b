// The entry point: initialise the application object, create the main window, run the message
// loop, end the program. `--export-csv FILE` exports the table instead, with no window.
#include "app/application_shell.h"
#include "app/csv_export_command.h"

int main(int argc, char** argv) {
  if (const std::optional<int> exported = app::RunCsvExportCommand(argc, argv)) {
    return *exported;
  }
  return app::Run(argc, argv);
}
