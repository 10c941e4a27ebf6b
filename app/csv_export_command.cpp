/*
 * Runs the export without a window: it reads the database and table names stored for Table1 in the
 * main form's description, opens that table through the engine and writes it as CSV to a file or
 * to standard output. Any exception becomes one line on standard error and exit code 1.
 */
#include "app/csv_export_command.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "app/form1_description.h"
#include "data/core/csv_export.h"
#include "engine/database.h"
#include "engine/table_reader.h"

namespace app {
namespace {

// The stored setting of the main window's table.
std::string TableSetting(std::string_view name) {
  // Yields an empty string when Table1 or the property is absent; the first match wins.
  for (const TComponentDescription& c : Form1Description().components) {
    if (c.name == "Table1") {
      for (const TPropertyValue& p : c.properties) {
        if (p.name == name) {
          return std::string(p.value);
        }
      }
    }
  }
  return {};
}

// Line breaks in an exception's text become spaces, so the error stays on one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

int Export(const std::string& target) {
  const engine::Database database = engine::Database::open(TableSetting("DatabaseName"));
  std::unique_ptr<engine::TableReader> reader =
      engine::openTableReader(engine::readerSource(database, TableSetting("TableName")));
  if (target == "-") {
    core::WriteTableCsv(*reader, stdout, "standard output");
  } else {
    core::ExportTableCsv(*reader, target);
  }
  return 0;
}

}  // namespace

int RunCsvExportCommand(const std::string& target) {
  try {
    return Export(target);
  } catch (const std::exception& e) {
    std::cerr << "almazi: " << OneLine(e.what()) << std::endl;
  } catch (...) {
    std::cerr << "almazi: the export failed" << std::endl;
  }
  return 1;
}

}  // namespace app
