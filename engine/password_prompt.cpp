/*
 * Keeps one process-wide password prompt in a function-local static; askPassword returns false
 * without calling it while it is empty, which leaves `password` as it was.
 */
#include "engine/password_prompt.h"

#include <utility>

namespace engine {
namespace {

PasswordPrompt& installed() {
  static PasswordPrompt prompt;
  return prompt;
}

}  // namespace

PasswordPrompt setPasswordPrompt(PasswordPrompt prompt) { return std::exchange(installed(), std::move(prompt)); }

bool askPassword(const PasswordRequest& request, Secret& password) {
  const PasswordPrompt& prompt = installed();
  return prompt && prompt(request, password);
}

}  // namespace engine
