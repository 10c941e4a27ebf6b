#pragma once
// What a screen reader learns of the data grid: a table of the records on screen.
//
// Rows are numbered as the dataset numbers its records, the row count being its record count;
// when it numbers none (a record being inserted, a dataset without numbers) the rows are the
// records held. Only the records held have cells. The column titles are the column headers;
// the current cell is the selected one, and the focused one while the grid itself has the
// focus (an open cell editor is an ordinary line edit, which Qt reports itself). Every answer
// comes from the records held: a query never moves the dataset nor sends a notification.
//
// After each paint the grid calls ReportGridToAccessibility, which compares what it shows with
// what it last reported and tells the reader: a new table (a model reset) when the columns, the
// row count or the numbering changed, a change of the visible data when other rows are held,
// a name change for each cell a reader has asked for whose text changed, and a selection and a
// focus event when the current cell moved or the focus came back from the editor. Nothing is computed while no assistive technology is listening.

namespace controls {

class TDBGrid;

// Registers the interface factory of the grid with Qt, once.
void InstallGridAccessible();

void ReportGridToAccessibility(TDBGrid& grid);

}  // namespace controls
