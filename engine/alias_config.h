#pragma once
// The engine's alias configuration: which folder and driver each alias names.
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// Where a server alias's database lives. An empty setting takes libpq's own default (its
// environment variables and service file); no password is ever kept here.
struct ServerSettings {
  std::string host;  // a name, an address or a socket folder
  std::string port;
  std::string database;
  std::string user;  // when set, opening the database asks for the password
  std::string sslmode;
  std::string schema;   // the tables' schema; empty: the server's search path
  std::string service;  // an entry of libpq's service file
};

struct AliasDefinition {
  std::string name;            // as written in the configuration
  std::string driver;          // "sqlite" or "postgres"
  std::filesystem::path path;  // the alias's folder (sqlite)
  std::string source;          // the file and line that defined it, for messages
  ServerSettings server;       // postgres
};

// The configuration file in force: $DBENGINE_CONFIG, else $XDG_CONFIG_HOME/dbengine/aliases.ini
// (default ~/.config/...), else /etc/dbengine/aliases.ini. Empty when none of the last two exist.
// A named $DBENGINE_CONFIG is returned even when missing, so that opening it reports the fault.
std::optional<std::filesystem::path> configFilePath();

// Looks up an alias (without regard to case) in the configuration file in force; throws
// EngineError for a faulty file (which file, which line, what is wrong: a file over 1 MiB or
// not a regular file, a NUL byte, a key given twice or unknown to the alias's driver) or a
// faulty definition. Returns nothing when no file defines the alias.
std::optional<AliasDefinition> findAlias(const std::string& alias);

// The built-in default for STANDARD2: $XDG_DATA_HOME/dbengine/STANDARD2 (default
// ~/.local/share/...), created and seeded with the sample table on first use.
AliasDefinition defaultStandard2();

// findAlias; the built-in default only when no configuration file is in force. Throws
// EngineError for an unknown alias, naming the file in force and the first aliases it defines.
AliasDefinition resolveAlias(const std::string& alias);

}  // namespace engine
