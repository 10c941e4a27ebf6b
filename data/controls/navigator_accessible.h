#pragma once
// What a screen reader learns of the navigator's buttons: each is a button with a name that says
// what it does, disabled while its action cannot apply, and pressable as a click is. None takes
// the focus or shows anything for it.
#include <QString>

#include "data/controls/navigate_btn.h"

namespace controls {

// "First record", "Prior record", ... "Refresh data".
QString NavButtonAccessibleName(TNavigateBtn button);

// Registers the interface factory of the navigator's buttons with Qt, once.
void InstallNavigatorAccessible();

}  // namespace controls
