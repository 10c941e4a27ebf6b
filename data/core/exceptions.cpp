/*
 * Builds the data layer's database errors: an engine error keeps its text and code, and
 * DatabaseError prefixes a named component's name, as in "Orders: message".
 */
#include "data/core/exceptions.h"

#include "data/core/component.h"
#include "engine/engine_error.h"

namespace core {

EDBEngineError::EDBEngineError(const engine::EngineError& error) : EDatabaseError(error.text()), code_(error.code()) {}

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(component->Name() + ": " + message);
  }
  throw EDatabaseError(message);
}

}  // namespace core
