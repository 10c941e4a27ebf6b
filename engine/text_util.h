#pragma once
// Small string helpers shared inside the engine (ASCII case folding only: SQL type names,
// INI keys and file names are compared this way).
#include <string>
#include <string_view>

namespace engine {

std::string toUpperAscii(std::string_view s);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string_view trimmed(std::string_view s);

// An SQL identifier in double quotes, embedded quotes doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace engine
