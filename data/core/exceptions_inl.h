#pragma once
#include "engine/engine_error.h"

namespace core {

template <typename F>
auto EngineCall(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const engine::EngineError& e) {
    throw EDBEngineError(e);
  }
}

}  // namespace core
