/*
 * Maps the three named system colours to roles of the application's palette, read anew at each
 * call; an unknown name throws EReadError carrying the name.
 */
#include "app/forms/system_colors.h"

#include <QApplication>
#include <QPalette>
#include <string>

#include "app/forms/read_error.h"

namespace app {

QColor SystemColor(std::string_view name) {
  const QPalette palette = QApplication::palette();
  if (name == "clBtnFace") {
    return palette.color(QPalette::Button);
  }
  if (name == "clWindow") {
    return palette.color(QPalette::Base);
  }
  if (name == "clWindowText") {
    return palette.color(QPalette::WindowText);
  }
  throw EReadError("Invalid colour " + std::string(name));
}

}  // namespace app
