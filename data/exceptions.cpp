/*
 * Builds the data layer's exceptions: an engine error's text and code become an EDBEngineError.
 */
#include "data/exceptions.h"

#include "data/component.h"
#include "engine/engine_error.h"

namespace data {

EDBEngineError::EDBEngineError(const engine::EngineError& error)
    : EDatabaseError(error.text()), code_(error.code()) {}

void DatabaseError(const std::string& message, const TComponent* component) {
  // For example, Query1 and "No SQL statement available" become "Query1: No SQL statement
  // available".
  if (component != nullptr && !component->Name().empty()) {
    throw EDatabaseError(component->Name() + ": " + message);
  }
  throw EDatabaseError(message);
}

}  // namespace data
