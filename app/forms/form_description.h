#pragma once
// A stored form description: the window's settings and, in creation order, each component with
// its parent, place, align rule, tab order and named settings.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <string_view>
#include <vector>

#include "app/forms/align.h"

namespace app {

// One named setting with its stored value, written as the form designer writes it
// ("Caption" = "Button1", "DataSource" = "DataSource1", "Active" = "True").
// A text of the description as a QString.
inline QString DescriptionText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

struct TPropertyValue {
  std::string_view name;
  std::string_view value;
};

struct TComponentDescription {
  std::string_view className;  // "TPanel", "TDBGrid", "TTable", ...
  std::string_view name;
  std::string_view parent;  // the form's or another control's name; empty for a non-visual component
  QRect bounds;             // design pixels, relative to the parent's client area
  TAlign align = TAlign::alNone;
  int tabOrder = 0;  // position in the parent's tab order
  std::vector<TPropertyValue> properties;
};

struct TFormDescription {
  std::string_view name;
  std::string_view caption;
  QPoint position;         // the window's outer top-left, screen pixels
  QSize clientSize;        // the client area; the window system adds the frame
  std::string_view color;  // "clBtnFace"
  std::string_view fontFamily;
  int fontHeight = 0;          // negative: the characters' pixel height
  std::string_view fontColor;  // "clWindowText"
  int designPixelsPerInch = 96;
  int designTextHeight = 13;  // the height of "0" in the font at design
  std::vector<TComponentDescription> components;
};

}  // namespace app
