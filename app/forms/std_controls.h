#pragma once
// The standard controls of the form, under the names the form description gives their classes.
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/forms/panel.h"

namespace app {

using TMemo = QPlainTextEdit;
using TButton = QPushButton;

}  // namespace app
