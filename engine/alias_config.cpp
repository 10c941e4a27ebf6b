#include "engine/alias_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "engine/engine_error.h"
#include "engine/paths.h"
#include "engine/sqlite/sample_table.h"
#include "engine/text_util.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

const char* const kDefaultAlias = "STANDARD2";
const char* const kSampleTable = "Almazi.db";

// One [NAME] section of the file: its keys (upper case) with their values and line numbers.
struct Section {
  std::string name;
  int line = 0;
  std::map<std::string, std::pair<std::string, int>> keys;
};

std::string where(const fs::path& file, int line) { return file.string() + ", line " + std::to_string(line); }

EngineError configError(const std::string& what, const std::string& place, const std::string& remedy) {
  return EngineError(kErrConfig, {{what, place}, {remedy, {}}});
}

std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// The sections of an INI file: "[NAME]" headers, "key = value" lines below them, full-line
// comments starting with ';' or '#', and blank lines. Anything else is an error naming the line.
std::vector<Section> parseConfig(const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    throw configError("The alias configuration is a folder, not a file.", file.string(),
                      "Point DBENGINE_CONFIG at the configuration file itself.");
  }
  std::ifstream in(file);
  if (!in) {
    throw configError("Cannot read the alias configuration: " + std::string(std::strerror(errno)), file.string(),
                      "Create the file or make it readable, or point DBENGINE_CONFIG at another one.");
  }
  std::vector<Section> sections;
  std::string raw;
  for (int line = 1; std::getline(in, raw); ++line) {
    std::string_view text = trimmed(raw);
    if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
      text = trimmed(text.substr(3));  // a UTF-8 byte order mark
    }
    if (text.empty() || text.front() == ';' || text.front() == '#') {
      continue;
    }
    if (text.front() == '[' && text.back() == ']') {
      const std::string name(trimmed(text.substr(1, text.size() - 2)));
      if (name.empty()) {
        throw configError("A section header names no alias: " + std::string(text), where(file, line),
                          "Write the alias's name between the brackets, e.g. [STANDARD2].");
      }
      for (const Section& s : sections) {
        if (equalsIgnoringCase(s.name, name)) {
          throw configError("Alias " + name + " is defined twice (first at line " + std::to_string(s.line) + ").",
                            where(file, line), "Merge the two sections into one.");
        }
      }
      sections.push_back({name, line, {}});
      continue;
    }
    const size_t eq = text.find('=');
    const std::string key = eq == std::string_view::npos ? std::string() : std::string(trimmed(text.substr(0, eq)));
    if (key.empty()) {
      throw configError(
          "Syntax error: \"" + std::string(text) + "\" is neither a [section], a key = value line nor a comment.",
          where(file, line), "Correct the line, or comment it out with ';'.");
    }
    if (sections.empty()) {
      throw configError("\"" + std::string(text) + "\" comes before any [alias] section.", where(file, line),
                        "Move it below the [NAME] line of the alias it belongs to.");
    }
    sections.back().keys[toUpperAscii(key)] = {unquoted(trimmed(text.substr(eq + 1))), line};
  }
  return sections;
}

fs::path expandedPath(const std::string& value, const fs::path& configFile) {
  fs::path p = value;
  if (value == "~" || value.rfind("~/", 0) == 0) {
    p = fs::path(environment("HOME")) / value.substr(std::min<size_t>(2, value.size()));
  }
  if (p.is_relative()) {
    p = configFile.parent_path() / p;
  }
  return p.lexically_normal();
}

AliasDefinition definitionFrom(const Section& section, const fs::path& file) {
  AliasDefinition def{section.name, "sqlite", {}, where(file, section.line)};
  if (auto it = section.keys.find("DRIVER"); it != section.keys.end()) {
    const auto& [driver, line] = it->second;
    if (!equalsIgnoringCase(driver, "sqlite")) {
      throw configError("Alias " + section.name + " names an unknown driver: \"" + driver + "\".", where(file, line),
                        "Write driver = sqlite (the only driver there is), or leave the line out.");
    }
  }
  auto it = section.keys.find("PATH");
  if (it == section.keys.end() || it->second.first.empty()) {
    throw configError("Alias " + section.name + " has no path.", where(file, section.line),
                      "Add a line path = <folder of its tables> to the [" + section.name + "] section.");
  }
  def.path = expandedPath(it->second.first, file);
  std::error_code ec;
  if (!fs::is_directory(def.path, ec)) {
    throw configError("The path of alias " + section.name + " is not a folder: " + def.path.string(),
                      where(file, it->second.second), "Create the folder, or correct the path.");
  }
  return def;
}

// Where a user would define an alias: the file in force, else the user's own file.
fs::path configFileToEdit() {
  if (std::optional<fs::path> file = configFilePath()) {
    return *file;
  }
  return userConfigFolder() / "dbengine" / "aliases.ini";
}

}  // namespace

std::optional<fs::path> configFilePath() {
  const std::string named = environment("DBENGINE_CONFIG");
  if (!named.empty()) {
    return fs::path(named);
  }
  std::error_code ec;
  for (const fs::path& candidate :
       {userConfigFolder() / "dbengine" / "aliases.ini", fs::path("/etc/dbengine/aliases.ini")}) {
    if (fs::exists(candidate, ec)) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<AliasDefinition> findAlias(const std::string& alias) {
  const std::optional<fs::path> file = configFilePath();
  if (!file) {
    return std::nullopt;
  }
  for (const Section& section : parseConfig(*file)) {
    if (equalsIgnoringCase(section.name, alias)) {
      return definitionFrom(section, *file);
    }
  }
  return std::nullopt;
}

AliasDefinition defaultStandard2() {
  const fs::path folder = userDataFolder() / "dbengine" / kDefaultAlias;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    throw EngineError(
        kErrIo,
        {{"Cannot create the folder of the default database " + std::string(kDefaultAlias) + ": " + ec.message(),
          folder.string()},
         {"Make the folder writable, or define " + std::string(kDefaultAlias) + " in " + configFileToEdit().string(),
          {}}});
  }
  // Seed the sample table only when it is missing: the user's own edits are never replaced.
  if (!fs::exists(findFileIgnoringCase(folder, kSampleTable), ec)) {
    try {
      writeSampleTable(folder / kSampleTable);
    } catch (const EngineError&) {
      if (!fs::exists(folder / kSampleTable, ec)) {
        throw;  // unless another program seeded it at the same moment
      }
    }
  }
  return {kDefaultAlias, "sqlite", folder, "built-in default"};
}

AliasDefinition resolveAlias(const std::string& alias) {
  if (std::optional<AliasDefinition> def = findAlias(alias)) {
    return *def;
  }
  if (equalsIgnoringCase(alias, kDefaultAlias)) {
    return defaultStandard2();
  }
  throw EngineError(kErrUnknownAlias,
                    {{"Unknown database alias: " + alias, {}},
                     {"Define it as a section [" + alias + "] with a line path = <folder of its tables> in " +
                          configFileToEdit().string(),
                      {}}});
}

}  // namespace engine
