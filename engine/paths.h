#pragma once
// Where the engine looks for its files: the XDG base folders and case-blind file names.
#include <filesystem>
#include <string>

namespace engine {

// The value of an environment variable, or empty when unset.
std::string environment(const char* name);

// $XDG_CONFIG_HOME (or ~/.config) and $XDG_DATA_HOME (or ~/.local/share).
std::filesystem::path userConfigFolder();
std::filesystem::path userDataFolder();
// $XDG_CACHE_HOME (or ~/.cache).
std::filesystem::path userCacheFolder();

// The file named `name` in `folder`: the exact name when it exists, else the first entry whose
// name matches without regard to ASCII case, else folder/name (which does not exist).
std::filesystem::path findFileIgnoringCase(const std::filesystem::path& folder, const std::string& name);

}  // namespace engine
