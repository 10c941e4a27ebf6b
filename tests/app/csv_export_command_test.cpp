// `almazi --export-csv FILE`: the built program run as a script runs it, with no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/almazi_table.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// exitCode stays empty if the program did not end within the 30 s wait.
struct ExportRun {
  std::optional<int> exitCode;
  std::string out;
  std::string err;
};

// The program with no display of any kind in its environment.
ExportRun Export(const std::string& target, const fs::path& logs) {
  const fs::path out = logs / "stdout";
  const fs::path err = logs / "stderr";
  // Every display variable is removed, so any attempt to open a window would fail. Both log files
  // are truncated on each run, which lets one logs folder serve several calls.
  ChildProcess child({std::string(ALMAZI_BIN_DIR) + "/almazi", "--export-csv", target},
                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}},
                     out, err);
  ExportRun run;
  run.exitCode = child.WaitFor(30s);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

TEST(CsvExportCommand, WritesTheAliasTableToStandardOutputWithoutADisplay) {
  testing_support::AliasFolder alias("STANDARD2");
  testing_support::WriteAlmazi(alias.path() / "Almazi.db", {"1900", "NULL", "1850"});
  testing_support::TempDir logs;
  // "-" as the target sends the CSV to standard output.
  const ExportRun run = Export("-", logs.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A header line, then one line per row, each ending in CR LF; the NULL YEAR of row 2 becomes an
  // empty field after the last comma.
  EXPECT_EQ(run.out, "ID,NAME,YEAR_1\r\n1,N1,1900\r\n2,N2,\r\n3,N3,1850\r\n");
  EXPECT_EQ(run.err, "");

  const fs::path file = logs.path() / "table.csv";
  // Writing to a file must give the same bytes as standard output.
  const ExportRun toFile = Export(file.string(), logs.path());
  EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
  EXPECT_EQ(ReadFile(file), run.out);
}

TEST(CsvExportCommand, AnErrorIsOneLineOnStandardErrorAndExitCodeOne) {
  testing_support::AliasFolder alias("STANDARD2");
  testing_support::WriteAlmazi(alias.path() / "Almazi.db", {"1900"});
  testing_support::TempDir logs;
  fs::create_directory(logs.path() / "a folder");
  struct Case {
    const char* what;
    std::string target;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no such folder", (logs.path() / "missing" / "x.csv").string(), "No such file or directory"},
      {"a folder in the way", (logs.path() / "a folder").string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ExportRun run = Export(c.target, logs.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    // The only newline must be the last character, so the message is exactly one line; the ASSERT
    // before it rules out an empty err.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    // The system's error text for the failed write target must appear in the message.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // A missing table: the engine's error, on one line too.
  fs::remove(alias.path() / "Almazi.db");
  const ExportRun missing = Export("-", logs.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
  EXPECT_NE(missing.err.find("Almazi.db"), std::string::npos) << missing.err;
  // Nothing was left behind in the folders written to.
  for (const auto& entry : fs::directory_iterator(logs.path())) {
    // rfind(".", 0) looks for a dot only at position 0, so no hidden file may remain in the logs
    // folder after the failed exports.
    EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace app_testing
