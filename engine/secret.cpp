/*
 * Keeps the password in one heap buffer and zeroes it before release, whether by wipe, move
 * assignment or destruction.
 */
#include "engine/secret.h"

#include <string.h>

#include <algorithm>
#include <utility>

namespace engine {

void wipeBytes(void* data, std::size_t size) {
  if (data != nullptr) {
    explicit_bzero(data, size);
  }
}

// make_unique value-initialises the extra byte, so the buffer ends in a NUL.
Secret::Secret(std::string_view text) : data_(std::make_unique<char[]>(text.size() + 1)), size_(text.size()) {
  std::copy(text.begin(), text.end(), data_.get());
}

Secret::Secret(Secret&& other) noexcept : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

// Without the self check, wipe would free the buffer about to be taken over.
Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void Secret::wipe() {
  wipeBytes(data_.get(), size_);
  data_.reset();
  size_ = 0;
}

}  // namespace engine
