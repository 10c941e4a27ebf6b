#pragma once
// The base of the non-visual components: a name, used in the messages raised for them.
#include <string>

namespace core {

class TComponent {
 public:
  explicit TComponent(std::string name = {}) : name_(std::move(name)) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

}  // namespace core
