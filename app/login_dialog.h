#pragma once
// The login dialog "Database Login": the database's name, the user name (editable), a masked
// password with the focus, OK (the default) and Cancel (also Esc and closing it).
#include "data/core/login.h"

namespace app {

// Shows the dialog; true for OK, with the user name and the password filled in.
bool ShowLoginDialog(core::TLoginParams& params);

}  // namespace app
