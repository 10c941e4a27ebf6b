/*
 * Builds the texts of EngineError: composeText joins each entry's message and context into the
 * error's text, and initializationError makes the start-up failure's two-entry error.
 */
#include "engine/engine_error.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

std::string codeText(const char* format, int code) {
  char buf[128];
  // The code is widened to unsigned to match %x, giving for example "$2101" for kErrInitFailed.
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(code));
  return buf;
}

// Each non-empty message and context, one per line, without repeating a line already given.
std::string composeText(int code, const std::vector<ErrorEntry>& entries) {
  std::vector<const std::string*> lines;
  auto add = [&lines](const std::string& s) {
    if (s.empty()) {
      return;
    }
    // Lines are kept as pointers into the entries and compared by text, so an entry {"Record
    // locked", "t.db"} followed by {"Record locked", ""} yields "Record locked\nt.db".
    if (std::none_of(lines.begin(), lines.end(), [&s](const std::string* l) { return *l == s; })) {
      lines.push_back(&s);
    }
  };
  for (const ErrorEntry& e : entries) {
    add(e.message);
    add(e.context);
  }
  if (lines.empty()) {
    return codeText("Database engine error $%.4x", code);
  }
  std::string text;
  for (const std::string* l : lines) {
    if (!text.empty()) {
      text += '\n';
    }
    text += *l;
  }
  return text;
}

}  // namespace

// text_ is composed from entries_ in the initializer list, so code_ and entries_ must stay
// declared before text_.
EngineError::EngineError(ErrorCode code, std::vector<ErrorEntry> entries)
    : code_(code), entries_(std::move(entries)), text_(composeText(code_, entries_)) {}

EngineError::EngineError(ErrorCode code, std::string message, std::string context)
    : EngineError(code, std::vector<ErrorEntry>{{std::move(message), std::move(context)}}) {}

EngineError initializationError(std::string detail) {
  // An empty detail is an empty entry, which composeText drops, leaving the one line.
  return EngineError(
      kErrInitFailed,
      {{codeText("An error occurred while attempting to initialize the database engine (error $%.4x)", kErrInitFailed),
        {}},
       {std::move(detail), {}}});
}

}  // namespace engine
