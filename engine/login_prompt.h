#pragma once
// How the engine asks for a user's credentials when a database needs them. The engine shows no
// window: whoever drives it installs a prompt (the data layer does, the application fills it).
#include <functional>
#include <optional>
#include <string>

namespace engine {

struct LoginRequest {
  std::string database;  // the alias, e.g. "STANDARD2"
  std::string user;      // as configured, or as typed at the previous try
  std::string refusal;   // the server's reason for refusing the previous try; empty at the first
  int attempt = 1;       // 1 for the first try
};

struct LoginAnswer {
  std::string user;
  std::string password;
};

// Nothing when the user cancelled.
using LoginPrompt = std::function<std::optional<LoginAnswer>(const LoginRequest&)>;

// Installs the process's prompt (an empty one removes it); returns the one it replaces.
LoginPrompt setLoginPrompt(LoginPrompt prompt);
// Asks the installed prompt; nothing when the user cancelled or no prompt is installed.
std::optional<LoginAnswer> askLogin(const LoginRequest& request);

}  // namespace engine
