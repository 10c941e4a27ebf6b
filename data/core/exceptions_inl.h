#pragma once
#include "engine/engine_error.h"

namespace core {

template <typename F>
auto EngineCall(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const engine::EngineError& e) {
    if (e.code() == engine::kErrLoginCancelled) {
      throw EDatabaseError(e.text());  // the data layer's own refusal, not the engine's
    }
    throw EDBEngineError(e);
  }
}

}  // namespace core
