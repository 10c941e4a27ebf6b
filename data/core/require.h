#pragma once
// ALMAZI_REQUIRE(condition): checks a precondition written as `REQUIRES:` in a header, or an
// invariant. In a debug or sanitizer build a broken one aborts with the condition and its place,
// so a test cannot pass over it; in a release build the condition is not evaluated.
#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(ALMAZI_SANITIZED)
#define ALMAZI_CHECKED 1
#else
#define ALMAZI_CHECKED 0
#endif

namespace core {

[[noreturn]] inline void RequireFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: requirement failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace core

#define ALMAZI_REQUIRE(condition) \
  ((ALMAZI_CHECKED && !(condition)) ? ::core::RequireFailed(#condition, __FILE__, __LINE__) : void())
