#pragma once
// The data-access layer's password dialog: when a table's file is encrypted and none of the
// session's passwords opens it, opening the table asks the handler installed here for another,
// again after each one that does not open it, until one does or the user cancels (then the
// engine's error is raised). The application installs its dialog "Enter password".
#include <functional>
#include <string>

#include "engine/secret.h"

namespace core {

struct TPasswordParams {
  std::string TableName;  // the table's file name
  bool Refused = false;   // the password given at the previous ask did not open the table
};

// Returns true for OK, with the password filled in; false for Cancel.
using TPasswordEvent = std::function<bool(const TPasswordParams& params, engine::Secret& password)>;

// Installs the handler. An empty one removes it and ends the session's passwords: they are
// wiped from memory.
void SetPasswordHandler(TPasswordEvent handler);

}  // namespace core
