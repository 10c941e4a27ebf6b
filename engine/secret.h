#pragma once
// A password held in memory: one buffer, never copied, zeroed when it is let go.
#include <cstddef>
#include <memory>
#include <string_view>

namespace engine {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text);
  ~Secret() { wipe(); }
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool operator==(const Secret& other) const { return view() == other.view(); }
  // Zeroes the buffer and empties the secret.
  void wipe();

 private:
  std::string_view view() const { return {data_.get(), size_}; }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// Zeroes `size` bytes at `data` in a way the compiler cannot drop.
void wipeBytes(void* data, std::size_t size);

}  // namespace engine
