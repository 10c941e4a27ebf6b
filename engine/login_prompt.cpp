/*
 * Keeps one process-wide login prompt in a function-local static: setLoginPrompt swaps it in and
 * hands back the old one, and askLogin calls it only when one is installed.
 */
#include "engine/login_prompt.h"

#include <utility>

namespace engine {
namespace {

LoginPrompt& installed() {
  static LoginPrompt prompt;
  return prompt;
}

}  // namespace

LoginPrompt setLoginPrompt(LoginPrompt prompt) { return std::exchange(installed(), std::move(prompt)); }

std::optional<LoginAnswer> askLogin(const LoginRequest& request) {
  const LoginPrompt& prompt = installed();
  if (!prompt) {
    return std::nullopt;
  }
  return prompt(request);
}

}  // namespace engine
