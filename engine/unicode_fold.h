#pragma once
// Unicode case folding of UTF-8 text, for comparing what the user typed with what a table holds
// without regard to case ("ÉCLAT" and "éclat" fold alike): each code point's simple lower case
// mapping, the same on every machine (the C.UTF-8 tables, whatever the user's locale). Bytes
// that are not valid UTF-8 pass through unchanged.
#include <string>
#include <string_view>

namespace engine {

std::string foldCase(std::string_view text);
// The same into `out` (replacing what it held), so that a caller folding many texts reuses
// one buffer.
void foldCaseInto(std::string_view text, std::string& out);

}  // namespace engine
