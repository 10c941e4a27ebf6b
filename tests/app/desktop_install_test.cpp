// The program as a desktop installs it: `cmake --install` into a folder of the test's own, the
// installed desktop entry and metadata checked by the desktop's own validators, the program
// started by the desktop's launcher on a real X server, and the Debian package built from the same
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <csignal>
#include <regex>
#include <thread>

#include "child_process.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"
#include "xvfb_server.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kId = ALMAZI_APP_ID;

// The files every install holds, relative to its prefix.
const std::vector<std::string> kInstalled = {
    "bin/almazi",
    "share/applications/" + kId + ".desktop",
    "share/metainfo/" + kId + ".metainfo.xml",
    "share/icons/hicolor/16x16/apps/" + kId + ".png",
    "share/icons/hicolor/32x32/apps/" + kId + ".png",
    "share/icons/hicolor/48x48/apps/" + kId + ".png",
    "share/icons/hicolor/64x64/apps/" + kId + ".png",
    "share/icons/hicolor/128x128/apps/" + kId + ".png",
    "share/icons/hicolor/256x256/apps/" + kId + ".png",
    "share/icons/hicolor/scalable/apps/" + kId + ".svg",
    "share/doc/almazi/copyright",
    "share/doc/almazi/changelog.gz",
    "share/man/man1/almazi.1.gz",
};

// A command's exit code and everything it printed, stderr included.
CommandResult Shell(const std::string& command, const EnvironmentChanges& changes = {},
                    std::chrono::milliseconds timeout = 60s) {
  return RunCommand({"sh", "-c", command + " 2>&1"}, changes, timeout);
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The value of a key of the desktop entry's main group ("" when missing).
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::smatch match;
  if (std::regex_search(entry, match, std::regex("\n" + key + "=([^\n]*)"))) {
    return match[1];
  }
  return {};
}

class DesktopInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const CommandResult installed =
        Shell(Quoted(CMAKE_COMMAND) + " --install " + Quoted(ALMAZI_BUILD_DIR) + " --prefix " + Quoted(prefix()));
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
  }

  // A home of the test's own, installed into as a user does without root.
  fs::path home() const { return dir_ / "home"; }
  fs::path prefix() const { return home() / ".local"; }

  testing_support::TempDir dir_;
};

TEST_F(DesktopInstall, PutsTheProgramItsEntryIconsMetadataAndDocsUnderThePrefixAndNothingInEtc) {
  for (const std::string& file : kInstalled) {
    EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
  }
  EXPECT_FALSE(fs::exists(prefix() / "etc"));
  const std::string entry = ReadFile(prefix() / kInstalled[1]);
  EXPECT_EQ(EntryValue(entry, "Icon"), kId);
  // The installed program by its full path: a launcher needs no PATH that holds the prefix.
  EXPECT_EQ(EntryValue(entry, "Exec"), (prefix() / "bin" / "almazi").string());
  EXPECT_TRUE(std::regex_search(EntryValue(entry, "Categories"), std::regex("(^|;)Office;(.*;)?Database;"))) << entry;
  const std::string metadata = ReadFile(prefix() / kInstalled[2]);
  EXPECT_NE(metadata.find("<project_license>MIT</project_license>"), std::string::npos);
  EXPECT_NE(metadata.find("<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>"), std::string::npos);
  EXPECT_TRUE(std::regex_search(metadata, std::regex("<image>https?://[^<]*/docs/screenshot\\.png</image>")))
      << metadata;
}

TEST_F(DesktopInstall, TheEntryAndTheMetadataPassTheDesktopsValidators) {
  if (!OnPath("desktop-file-validate") || !OnPath("appstreamcli")) {
    GTEST_SKIP() << "needs desktop-file-utils and appstream";
  }
  const CommandResult entry = Shell("desktop-file-validate " + Quoted(prefix() / kInstalled[1]));
  EXPECT_EQ(entry.exitCode, 0) << entry.output;
  EXPECT_EQ(entry.output, "");  // it also prints the hints it does not fail on
  const CommandResult metadata = Shell("appstreamcli validate --no-net " + Quoted(prefix() / kInstalled[2]));
  EXPECT_EQ(metadata.exitCode, 0) << metadata.output;
}

// As the desktop's launcher does, just after an install into ~/.local and before the next login,
// so with no bin folder of the prefix on the PATH: gtk-launch finds the entry by its id under
// ~/.local/share and starts what its Exec names. No alias file is anywhere, so the engine seeds
// its default folder with the sample table.
TEST_F(DesktopInstall, TheLauncherStartsTheInstalledProgramFromAHomeInstallOnTheSampleTable) {
  if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xprop") || !OnPath("gtk-launch")) {
    GTEST_SKIP() << "needs Xvfb, xdotool, xprop and gtk-launch (libgtk-3-bin)";
  }
  XvfbServer server(15s);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  fs::create_directory(dir_ / "runtime");
  fs::permissions(dir_ / "runtime", fs::perms::owner_all);
  const EnvironmentChanges session = {{"HOME", home().string()},
                                      {"DISPLAY", server.Display()},
                                      {"DBENGINE_CONFIG", std::nullopt},
                                      {"XDG_CONFIG_HOME", std::nullopt},
                                      {"XDG_DATA_HOME", std::nullopt},
                                      {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                      {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                      {"QT_QPA_PLATFORM", std::nullopt}};
  const CommandResult launched = Shell("gtk-launch " + kId, session, 30s);
  ASSERT_EQ(launched.exitCode, 0) << launched.output;
  // The launcher has ended; the program it started runs on, found by its window.
  std::string window;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    window = RunCommand({"xdotool", "search", "--name", "^Form1$"}, {{"DISPLAY", server.Display()}}, 10s).output;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no window; the launcher said: " << launched.output;
  window = window.substr(0, window.find('\n'));
  const std::string pidText =
      RunCommand({"xdotool", "getwindowpid", window}, {{"DISPLAY", server.Display()}}, 10s).output;
  ASSERT_FALSE(pidText.empty());
  struct EndProgram {
    pid_t pid;
    ~EndProgram() { kill(pid, SIGTERM); }
  } program{static_cast<pid_t>(std::stoi(pidText))};
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(program.pid) + "/exe"), prefix() / "bin" / "almazi");
  // The window's class is what the entry's StartupWMClass names.
  const std::string wmClass =
      RunCommand({"xprop", "-id", window, "WM_CLASS"}, {{"DISPLAY", server.Display()}}, 10s).output;
  const std::string entry = ReadFile(prefix() / kInstalled[1]);
  EXPECT_NE(wmClass.find("\"" + EntryValue(entry, "StartupWMClass") + "\""), std::string::npos) << wmClass;
  const fs::path sample = prefix() / "share" / "dbengine" / "STANDARD2" / "Almazi.db";
  ASSERT_TRUE(fs::exists(sample));
  EXPECT_GE(std::stoi(testing_support::QueryText(sample, "SELECT count(*) FROM ALMAZI")), 30);
  EXPECT_EQ(kill(program.pid, 0), 0) << "the program ended";
}

// The package is built into a folder of the test's own; its runtime dependencies were found
// from the binary.
TEST(DebianPackage, HoldsTheProgramItsEntryIconsDocsAndManualWithDependenciesFromTheBinary) {
  if (!OnPath("dpkg-deb") || !OnPath("dpkg-shlibdeps")) {
    GTEST_SKIP() << "needs dpkg-dev";
  }
  testing_support::TempDir dir;
  const CommandResult built =
      Shell(Quoted(CMAKE_CPACK_COMMAND) + " -G DEB --config " +
                Quoted(fs::path(ALMAZI_BUILD_DIR) / "CPackConfig.cmake") + " -B " + Quoted(dir.path()),
            {}, 110s);
  ASSERT_EQ(built.exitCode, 0) << built.output;
  fs::path package;
  for (const auto& file : fs::directory_iterator(dir.path())) {
    if (file.path().extension() == ".deb") {
      package = file.path();
    }
  }
  ASSERT_FALSE(package.empty()) << built.output;
  const CommandResult contents = Shell("dpkg-deb -c " + Quoted(package));
  ASSERT_EQ(contents.exitCode, 0) << contents.output;
  for (const std::string& file : kInstalled) {
    EXPECT_TRUE(std::regex_search(contents.output, std::regex(" \\./usr/" + file + "\n"))) << file << "\n"
                                                                                           << contents.output;
  }
  EXPECT_EQ(contents.output.find(" ./etc/"), std::string::npos) << contents.output;
  const CommandResult entry =
      Shell("dpkg-deb --fsys-tarfile " + Quoted(package) + " | tar -xO ./usr/" + kInstalled[1]);
  EXPECT_EQ(EntryValue(entry.output, "Exec"), "/usr/bin/almazi") << entry.output;
  const CommandResult depends = Shell("dpkg-deb -f " + Quoted(package) + " Depends");
  EXPECT_NE(depends.output.find("libqt6widgets6"), std::string::npos) << depends.output;
  EXPECT_NE(depends.output.find("libpq5"), std::string::npos) << depends.output;
  // SQLite (with its ciphers) is linked into the program: no dependency on Debian's.
  EXPECT_EQ(depends.output.find("libsqlite3"), std::string::npos) << depends.output;
}

}  // namespace
}  // namespace app_testing
