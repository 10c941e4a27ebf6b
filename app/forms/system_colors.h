#pragma once
// The system colours a form description names, taken from the application's palette.
#include <QColor>
#include <string_view>

namespace app {

// "clBtnFace" (button face), "clWindow" (a text field's background), "clWindowText".
// Raises EReadError for any other name.
QColor SystemColor(std::string_view name);

}  // namespace app
