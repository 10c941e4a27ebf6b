// The alias configuration file: any content either defines the alias with a folder that exists
// or is refused with an engine error; nothing else escapes, nothing hangs or crashes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/alias_config.h"
#include "engine/engine_error.h"

namespace {

// A folder with a subfolder "data" (for path = data) and the file the input is written to.
const std::filesystem::path& ConfigFile() {
  static const std::filesystem::path file = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "almazi-fuzz-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(tmpl.data());
    std::filesystem::create_directory(folder / "data");
    const std::filesystem::path config = folder / "aliases.ini";
    setenv("DBENGINE_CONFIG", config.c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    return config;
  }();
  return file;
}

void Check(const char* alias) {
  try {
    if (auto def = engine::findAlias(alias)) {
      if (!std::filesystem::is_directory(def->path) || def->driver.empty() || def->source.empty()) {
        __builtin_trap();  // a definition handed out that names no folder
      }
    }
  } catch (const engine::EngineError& e) {
    if (e.text().empty()) {
      __builtin_trap();  // an error that says nothing
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(ConfigFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Check("STANDARD2");
  Check("a");
  return 0;
}
