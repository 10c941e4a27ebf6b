#include "engine/alias_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/engine_error.h"
#include "engine/paths.h"
#include "engine/driver_registry.h"
#include "engine/text_util.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

const char* const kDefaultAlias = "STANDARD2";
const char* const kSampleTable = "Almazi.db";
// A configuration is a few lines per alias: anything larger is not one.
constexpr std::uintmax_t kMaxConfigBytes = 1024 * 1024;
// How many of the file's aliases an unknown-alias error lists.
constexpr size_t kAliasesNamed = 5;

// The keys each driver reads from an alias's section (upper case). A driver that reads more
// adds its own row; a key that no row of the section's driver names is an error.
struct DriverKeys {
  const char* driver;
  std::vector<std::string> keys;
};
const DriverKeys kDriverKeys[] = {
    {"sqlite", {"DRIVER", "PATH"}},
    {"postgres", {"DRIVER", "HOST", "PORT", "DATABASE", "USER", "SSLMODE", "SCHEMA", "SERVICE"}},
};

const DriverKeys* driverKeys(std::string_view driver) {
  for (const DriverKeys& d : kDriverKeys) {
    if (equalsIgnoringCase(d.driver, driver)) {
      return &d;
    }
  }
  return nullptr;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return s;
}

std::string knownKeyList(const DriverKeys& d) {
  std::string list;
  for (const std::string& k : d.keys) {
    list += (list.empty() ? "" : ", ") + lowerAscii(k);
  }
  return list;
}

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

// The whole file, refused when it is not a regular file or larger than kMaxConfigBytes.
std::string readConfigFile(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (fs::is_directory(status)) {
    throw configError("The alias configuration is a folder, not a file.", file.string(),
                      "Point DBENGINE_CONFIG at the configuration file itself.");
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw configError("The alias configuration is not a regular file.", file.string(),
                      "Point DBENGINE_CONFIG at a plain text file of [alias] sections.");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw configError("Cannot read the alias configuration: " + std::string(std::strerror(errno)), file.string(),
                      "Create the file or make it readable, or point DBENGINE_CONFIG at another one.");
  }
  // Read at most one byte beyond the limit, so that a file that grows while read is refused too.
  std::string content(kMaxConfigBytes + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(in.gcount()));
  if (content.size() > kMaxConfigBytes) {
    throw configError("The alias configuration is larger than 1 MiB, too large to be one.", file.string(),
                      "Point DBENGINE_CONFIG at the configuration file of [alias] sections.");
  }
  return content;
}

// The sections of an INI file: "[NAME]" headers, "key = value" lines below them, full-line
// comments starting with ';' or '#', and blank lines. Anything else is an error naming the line,
// as are a NUL byte, a key given twice in a section and a key that the section's driver does not
// read. One pass over the file, whatever the number of sections.
std::vector<Section> parseConfig(const fs::path& file) {
  const std::string content = readConfigFile(file);
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> byName;  // upper-case name -> index in sections
  size_t pos = 0;
  for (int line = 1; pos < content.size(); ++line) {
    size_t eol = content.find('\n', pos);
    if (eol == std::string::npos) {
      eol = content.size();
    }
    std::string_view text = trimmed(std::string_view(content).substr(pos, eol - pos));
    pos = eol + 1;
    if (line == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") {
      text = trimmed(text.substr(3));  // a UTF-8 byte order mark
    }
    if (text.empty() || text.front() == ';' || text.front() == '#') {
      continue;
    }
    const size_t eq = text.find('=');
    const bool header = text.front() == '[' && text.back() == ']';
    if (text.find('\0') != std::string_view::npos) {
      const std::string key =
          header || eq == std::string_view::npos ? std::string() : std::string(trimmed(text.substr(0, eq)));
      throw configError((key.empty() ? std::string("The line") : "The value of key " + key) + " holds a NUL byte.",
                        where(file, line), "Remove the NUL byte: the file must be plain text.");
    }
    if (header) {
      const std::string name(trimmed(text.substr(1, text.size() - 2)));
      if (name.empty()) {
        throw configError("A section header names no alias: " + std::string(text), where(file, line),
                          "Write the alias's name between the brackets, e.g. [STANDARD2].");
      }
      const auto [it, added] = byName.emplace(toUpperAscii(name), sections.size());
      if (!added) {
        throw configError(
            "Alias " + name + " is defined twice (first at line " + std::to_string(sections[it->second].line) + ").",
            where(file, line), "Merge the two sections into one.");
      }
      sections.push_back({name, line, {}});
      continue;
    }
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
    Section& section = sections.back();
    const auto [it, added] = section.keys.try_emplace(toUpperAscii(key), unquoted(trimmed(text.substr(eq + 1))), line);
    if (!added) {
      throw configError("Key " + key + " is given twice in alias " + section.name + " (first at line " +
                            std::to_string(it->second.second) + ").",
                        where(file, line), "Keep one " + key + " line in the [" + section.name + "] section.");
    }
  }
  for (const Section& section : sections) {
    const auto driver = section.keys.find("DRIVER");
    const DriverKeys* known = driverKeys(driver == section.keys.end() ? "sqlite" : driver->second.first);
    if (known == nullptr) {
      continue;  // reported when the alias is used
    }
    for (const auto& [key, value] : section.keys) {
      if (key == "PASSWORD") {
        throw configError("Alias " + section.name + ": passwords are not kept in the alias file.",
                          where(file, value.second),
                          "Remove the password line: the login dialog asks for it, or put it in libpq's password "
                          "file ~/.pgpass.");
      }
      if (std::find(known->keys.begin(), known->keys.end(), key) == known->keys.end()) {
        throw configError("Unknown key " + lowerAscii(key) + " in alias " + section.name + ".",
                          where(file, value.second),
                          "The keys of a " + std::string(known->driver) + " alias are: " + knownKeyList(*known) + ".");
      }
    }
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

// libpq's sslmode values.
constexpr const char* kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// A port, or libpq's comma-separated list of them (one per host): each a number 1..65535.
bool validPortList(std::string_view ports) {
  for (;;) {
    const size_t comma = ports.find(',');
    const std::string_view one = trimmed(ports.substr(0, comma));
    if (one.empty() || one.size() > 5 || one.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    const int port = std::stoi(std::string(one));
    if (port < 1 || port > 65535) {
      return false;
    }
    if (comma == std::string_view::npos) {
      return true;
    }
    ports.remove_prefix(comma + 1);
  }
}

// Refuses a server setting that libpq would take otherwise than meant: an empty value (which
// libpq reads as its default, so "port =" would mean 5432), an unknown sslmode, a port that is
// not one. Checked when the alias is read, before any login dialog asks for a password.
void checkServerSetting(const Section& section, const std::string& key, const std::string& value, int line,
                        const fs::path& file) {
  const std::string name = lowerAscii(key);
  if (value.empty()) {
    throw configError("Key " + name + " of alias " + section.name + " has no value.", where(file, line),
                      "Give it a value, or remove the line to take the server's default.");
  }
  if (key == "SSLMODE" && std::find_if(std::begin(kSslModes), std::end(kSslModes),
                                       [&](const char* mode) { return value == mode; }) == std::end(kSslModes)) {
    throw configError("Alias " + section.name + " names an unknown sslmode: \"" + value + "\".", where(file, line),
                      "Write one of disable, allow, prefer, require, verify-ca, verify-full.");
  }
  if (key == "PORT" && !validPortList(value)) {
    throw configError("The port of alias " + section.name + " is not a port number: \"" + value + "\".",
                      where(file, line), "Write a number from 1 to 65535, such as 5432.");
  }
}

// The keys of a server alias, each with the setting it fills.
void readServerSettings(const Section& section, ServerSettings& server, const fs::path& file) {
  const std::pair<const char*, std::string ServerSettings::*> keys[] = {
      {"HOST", &ServerSettings::host},         {"PORT", &ServerSettings::port},
      {"DATABASE", &ServerSettings::database}, {"USER", &ServerSettings::user},
      {"SSLMODE", &ServerSettings::sslmode},   {"SCHEMA", &ServerSettings::schema},
      {"SERVICE", &ServerSettings::service}};
  for (const auto& [key, member] : keys) {
    if (auto it = section.keys.find(key); it != section.keys.end()) {
      checkServerSetting(section, key, it->second.first, it->second.second, file);
      server.*member = it->second.first;
    }
  }
}

AliasDefinition definitionFrom(const Section& section, const fs::path& file) {
  AliasDefinition def{section.name, "sqlite", {}, where(file, section.line), {}};
  if (auto it = section.keys.find("DRIVER"); it != section.keys.end()) {
    const auto& [driver, line] = it->second;
    if (equalsIgnoringCase(driver, "postgres")) {
      def.driver = "postgres";
      readServerSettings(section, def.server, file);
      return def;
    }
    if (!equalsIgnoringCase(driver, "sqlite")) {
      throw configError("Alias " + section.name + " names an unknown driver: \"" + driver + "\".", where(file, line),
                        "Write driver = sqlite or driver = postgres, or leave the line out.");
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
      seedSampleTable(folder / kSampleTable);
    } catch (const EngineError&) {
      if (!fs::exists(folder / kSampleTable, ec)) {
        throw;  // unless another program seeded it at the same moment
      }
    }
  }
  return {kDefaultAlias, "sqlite", folder, "built-in default", {}};
}

// The built-in default serves only when no configuration file is in force: a file in force,
// even an empty one, that lacks the alias most likely misspells it, and opening the sample
// table instead would have the user edit the wrong data.
AliasDefinition resolveAlias(const std::string& alias) {
  const std::optional<fs::path> file = configFilePath();
  if (!file) {
    if (equalsIgnoringCase(alias, kDefaultAlias)) {
      return defaultStandard2();
    }
    throw EngineError(kErrUnknownAlias,
                      {{"Unknown database alias: " + alias, {}},
                       {"Define it as a section [" + alias + "] with a line path = <folder of its tables> in " +
                            configFileToEdit().string(),
                        {}}});
  }
  const std::vector<Section> sections = parseConfig(*file);
  for (const Section& section : sections) {
    if (equalsIgnoringCase(section.name, alias)) {
      return definitionFrom(section, *file);
    }
  }
  std::string defined;
  for (size_t i = 0; i < sections.size() && i < kAliasesNamed; ++i) {
    defined += (i == 0 ? "" : ", ") + sections[i].name;
  }
  if (sections.size() > kAliasesNamed) {
    defined += ", ...";
  }
  throw EngineError(kErrUnknownAlias,
                    {{"Unknown database alias: " + alias, file->string()},
                     {sections.empty() ? std::string("The file defines no alias.")
                                       : "The file defines " + std::to_string(sections.size()) +
                                             (sections.size() == 1 ? " alias: " : " aliases: ") + defined + ".",
                      {}},
                     {"Correct the alias's name, or define it there as a section [" + alias +
                          "] with a line path = <folder of its tables>.",
                      {}}});
}

}  // namespace engine
