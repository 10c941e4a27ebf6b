#pragma once
// The password dialog "Enter password": the table's name, a masked password field with the
// focus (it never lets its text be copied), OK (the default) and Cancel (also Esc and closing
// it); after a password that did not open the table, one line saying so.
#include "data/core/password.h"

namespace app {

// Shows the dialog; true for OK, with the password filled in.
bool ShowPasswordDialog(const core::TPasswordParams& params, engine::Secret& password);

}  // namespace app
