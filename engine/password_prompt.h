#pragma once
// How the engine asks for the password of an encrypted table. The engine shows no window:
// whoever drives it installs a prompt (the data layer does, the application fills it).
#include <functional>
#include <string>

#include "engine/secret.h"

namespace engine {

struct PasswordRequest {
  std::string table;     // the table's file name, e.g. "Almazi.db"
  bool refused = false;  // the password given at the previous ask did not open the table
};

// Fills `password` and returns true for OK; false when the user cancelled.
using PasswordPrompt = std::function<bool(const PasswordRequest&, Secret& password)>;

// Installs the process's prompt (an empty one removes it); returns the one it replaces.
PasswordPrompt setPasswordPrompt(PasswordPrompt prompt);
// Asks the installed prompt; false when the user cancelled or no prompt is installed.
bool askPassword(const PasswordRequest& request, Secret& password);

// Ends the session's passwords: wipes those given and forgets which file each opened (the
// keys of the encrypted table files the engine keeps for the session).
void forgetPasswords();

}  // namespace engine
