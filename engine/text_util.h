#pragma once
// The ASCII case folding and trimming that the engine and the dataset share. Only ASCII
// letters fold and only ASCII white space trims, whatever the C library's locale: SQL type
// names, INI keys, file names, field names and typed-in values are compared this way.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

std::string toUpperAscii(std::string_view s);
std::string toLowerAscii(std::string_view s);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Without leading and trailing space, tab, CR, LF, FF and VT.
std::string_view trimmed(std::string_view s);

// The parts one after another, `separator` between two of them.
std::string joined(const std::vector<std::string>& parts, const char* separator);

// An SQL identifier in double quotes, embedded quotes doubled.
std::string quoteIdentifier(std::string_view name);

}  // namespace engine
