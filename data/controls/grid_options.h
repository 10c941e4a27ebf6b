#pragma once
// The options of the data grid, as a set of flags, and the set a new grid starts with.
#include <QFlags>

namespace controls {

enum class TGridOption : unsigned {
  dgEditing = 1u << 0,              // cells can be edited; Insert, Down/Tab at the end add records
  dgAlwaysShowEditor = 1u << 1,     // the cell editor stays open across moves
  dgTitles = 1u << 2,               // a title row
  dgIndicator = 1u << 3,            // the 11-pixel record indicator column
  dgColumnResize = 1u << 4,         // columns resized and moved by dragging titles
  dgColLines = 1u << 5,             // lines between columns
  dgRowLines = 1u << 6,             // lines between rows
  dgTabs = 1u << 7,                 // Tab and Shift+Tab move between cells
  dgRowSelect = 1u << 8,            // the whole row is current, not one cell
  dgAlwaysShowSelection = 1u << 9,  // the current cell is highlighted without the focus too
  dgConfirmDelete = 1u << 10,       // Ctrl+Delete asks first
  dgCancelOnExit = 1u << 11,        // leaving the grid drops an untouched inserted record
  dgMultiSelect = 1u << 12,         // several records selected (not supported: one at a time)
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The platform's default set, without dgAlwaysShowEditor.
TGridOptions DefaultGridOptions();

// Whether the language of the user's locale is Korean: the first of LC_ALL, LC_MESSAGES and
// LANG that is set decides, by its "ko" prefix.
bool LocaleLanguageIsKorean();

// The set a new grid starts with: the default set, plus dgAlwaysShowEditor in a Korean locale.
TGridOptions StartupGridOptions();

}  // namespace controls
