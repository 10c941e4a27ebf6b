/*
 * Hands the engine's password prompt a wrapper around the application's handler.
 */
#include "data/core/password.h"

#include "engine/password_prompt.h"

namespace core {

void SetPasswordHandler(TPasswordEvent handler) {
  if (!handler) {
    engine::setPasswordPrompt({});
    engine::forgetPasswords();
    return;
  }
  engine::setPasswordPrompt(
      [handler = std::move(handler)](const engine::PasswordRequest& request, engine::Secret& password) {
        // The handler writes straight into the engine's Secret, with no plain-string copy here.
        return handler(TPasswordParams{request.table, request.refused}, password);
      });
}

}  // namespace core
