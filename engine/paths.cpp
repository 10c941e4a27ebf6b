/*
 * Finds the user's per-user folders from the XDG variables, falling back to folders under the home
 * folder. It also looks up a file in a folder by its exact name first, then by a name that matches
 * without regard to ASCII case.
 */
#include "engine/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/text_util.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
  std::string home = environment("HOME");
  if (home.empty()) {
    // With HOME unset or empty, the password database entry of the real user gives the home
    // folder. If neither gives one, the path is empty and the fallbacks come out relative, e.g.
    // ".config".
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      home = pw->pw_dir;
    }
  }
  return home;
}

// An XDG folder variable; relative values are invalid by that convention and ignored.
fs::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
  fs::path value = environment(variable);
  if (!value.empty() && value.is_absolute()) {
    return value;
  }
  return homeFolder() / fallbackUnderHome;
}

}  // namespace

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

fs::path userConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
fs::path userDataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
fs::path userCacheFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

fs::path findFileIgnoringCase(const fs::path& folder, const std::string& name) {
  const fs::path exact = folder / name;
  std::error_code ec;
  if (fs::exists(exact, ec)) {
    return exact;
  }
  // An error from opening or advancing the iterator ends the scan quietly through `ec`. When
  // several entries match, the first one in directory order wins, and that order is not defined.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (equalsIgnoringCase(it->path().filename().string(), name)) {
      return it->path();
    }
  }
  return exact;
}

}  // namespace engine
