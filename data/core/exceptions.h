#pragma once
// The exceptions of the data-access layer. Every failure travels as one of these; className()
// is what the start-up error box names.
#include <stdexcept>
#include <string>

namespace engine {
class EngineError;
}

namespace core {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
  virtual const char* className() const { return "Exception"; }
};

// The silent kind: ends the current event without a message box.
class EAbort : public Exception {
 public:
  explicit EAbort(const std::string& message = "Operation aborted") : Exception(message) {}
  const char* className() const override { return "EAbort"; }
};

// A text that cannot be converted to a field's value.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* className() const override { return "EConvertError"; }
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  const char* className() const override { return "EDatabaseError"; }
};

// An error reported by the database engine, carrying the engine's own text and code.
class EDBEngineError : public EDatabaseError {
 public:
  explicit EDBEngineError(const engine::EngineError& error);
  int ErrorCode() const { return code_; }
  const char* className() const override { return "EDBEngineError"; }

 private:
  int code_;
};

class TComponent;

// Raises EDatabaseError "%s: %s" with the component's name, or the bare text without one.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

// Runs an engine call, turning its EngineError into EDBEngineError.
template <typename F>
auto EngineCall(F&& f) -> decltype(f());

}  // namespace core

#include "data/core/exceptions_inl.h"
