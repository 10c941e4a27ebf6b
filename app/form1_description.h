#pragma once
// The stored description of the main window Form1.
#include "app/forms/form_description.h"

namespace app {

const TFormDescription& Form1Description();

}  // namespace app
