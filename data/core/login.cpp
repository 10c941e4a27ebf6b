/*
 * Hands the engine's login prompt a wrapper around the application's handler, which gets the
 * database and user names, the refusal and the attempt, and an empty password.
 */
#include "data/core/login.h"

#include <string.h>

#include "engine/login_prompt.h"

namespace core {

void SetLoginHandler(TLoginEvent handler) {
  if (!handler) {
    engine::setLoginPrompt({});
    return;
  }
  engine::setLoginPrompt(
      [handler = std::move(handler)](const engine::LoginRequest& request) -> std::optional<engine::LoginAnswer> {
        TLoginParams params{request.database, request.user, {}, request.refusal, request.attempt};
        const bool ok = handler(params);
        std::optional<engine::LoginAnswer> answer;
        if (ok) {
          answer = engine::LoginAnswer{params.UserName, params.Password};
        }
        // The answer already holds the password, so the copy in params is wiped before params is
        // destroyed.
        explicit_bzero(params.Password.data(), params.Password.size());
        return answer;
      });
}

}  // namespace core
