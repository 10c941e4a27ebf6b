#pragma once
// FNV-1a over bytes: the same in every process and build, unlike std::hash.
#include <cstdint>
#include <string_view>

namespace engine {

inline std::uint64_t stableHash(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

}  // namespace engine
