/*
 * Builds the main window's description once and returns the same object on every call. Components
 * are listed parents first, because the reader finds a parent only among those already created:
 * Panel1 comes before DBGrid1, and Panel2 before its navigator, memo and buttons. The grid and
 * navigator name DataSource1, which names Table1. Those names are resolved only after every
 * component exists, so their order here does not matter.
 */
#include "app/form1_description.h"

namespace app {

// The stored description, one line per component.
// clang-format off
const TFormDescription& Form1Description() {
  // A function-local static is built on the first call only, and the reader keeps pointers into it
  // that stay valid for the rest of the program. The sizes fit together: Panel2 sits at y 432 with
  // height 97, filling the 529-high client area to its bottom, and Panel1's 432 is what remains.
  static const TFormDescription description{
      .name = "Form1",
      .caption = "Form1",
      .position = {258, 198},
      .clientSize = {1080, 529},
      .color = "clBtnFace",
      .fontFamily = "DejaVu Sans",
      .fontHeight = -11,
      .fontColor = "clWindowText",
      .designPixelsPerInch = 96,
      .designTextHeight = 13,
      .components = {
          {"TPanel", "Panel1", "Form1", {0, 0, 1080, 432}, TAlign::alClient, 0,
           {{"BevelOuter", "bvRaised"}, {"BevelInner", "bvNone"}, {"BevelWidth", "1"}, {"Caption", ""},
            {"Color", "clBtnFace"}}},
          {"TDBGrid", "DBGrid1", "Panel1", {1, 1, 1078, 430}, TAlign::alClient, 0,
           {{"DataSource", "DataSource1"}}},
          {"TPanel", "Panel2", "Form1", {0, 432, 1080, 97}, TAlign::alBottom, 1,
           {{"BevelOuter", "bvRaised"}, {"BevelInner", "bvNone"}, {"BevelWidth", "1"}, {"Caption", ""},
            {"Color", "clBtnFace"}}},
          {"TDBNavigator", "DBNavigator1", "Panel2", {48, 16, 240, 25}, TAlign::alNone, 0,
           {{"DataSource", "DataSource1"}}},
          {"TMemo", "Memo1", "Panel2", {368, 16, 185, 65}, TAlign::alNone, 1,
           {{"Lines", ""}, {"WordWrap", "True"}, {"WantReturns", "True"}, {"WantTabs", "False"},
            {"ScrollBars", "ssNone"}}},
          {"TButton", "Button1", "Panel2", {600, 32, 75, 25}, TAlign::alNone, 2,
           {{"Caption", "Button1"}, {"OnClick", "Button1Click"}}},
          {"TButton", "Button2", "Panel2", {712, 32, 75, 25}, TAlign::alNone, 3,
           {{"Caption", "Button2"}, {"OnClick", "Button2Click"}}},
          {"TButton", "Button3", "Panel2", {808, 32, 75, 25}, TAlign::alNone, 4,
           {{"Caption", "Button3"}, {"OnClick", "Button3Click"}}},
          {"TTable", "Table1", "", {}, TAlign::alNone, 0,
           {{"DatabaseName", "STANDARD2"}, {"TableName", "Almazi.db"}, {"Active", "True"}}},
          {"TDataSource", "DataSource1", "", {}, TAlign::alNone, 0, {{"DataSet", "Table1"}}},
          {"TQuery", "Query1", "", {}, TAlign::alNone, 0,
           {{"DatabaseName", "STANDARD2"},
            {"DataSource", "DataSource1"},
            {"SQL", "Select * from ALMAZI where YEAR_1>1850"},
            {"Active", "True"}}},
      }};
  return description;
}
// clang-format on

}  // namespace app
