#pragma once
// The grid's columns: one per field of the dataset, with its width in pixels, and the texts the
// cells show.
#include <QFontMetrics>
#include <QString>
#include <vector>

#include "data/core/dataset.h"
#include "data/core/field.h"

namespace controls {

struct TGridColumn {
  core::TField* field = nullptr;
  int width = 0;  // pixels, without the column line
};

// The width of a field's column: display width times the width of "0", plus 4, and at least
// the title's width plus 4.
int ColumnWidthFor(const core::TField& field, const QFontMetrics& metrics);

// One column per field, in field-list order.
std::vector<TGridColumn> BuildColumns(const core::TDataSet& dataSet, const QFontMetrics& metrics);

// A column width in pixels as a display width in characters: the width less the 4 pixels of
// ColumnWidthFor over the width of the digit 0, to the nearest character, at least 1.
int DisplayWidthFor(int pixels, const QFontMetrics& metrics);

// The kind in parentheses that blob-like fields show instead of their value: "(Memo)" when
// empty, "(MEMO)" when holding data. Empty for the kinds that show their value.
QString BlobCellText(engine::FieldKind kind, const engine::Value& value);

// The text of a field's cell in one of the records held.
QString CellText(const core::TDataSet& dataSet, int row, const core::TField& field);

// Whether a value is a text holding a line break, which one line of the grid cannot hold.
bool HoldsLineBreak(const engine::Value& value);

// The text the cell editor starts with: the field's edit text, its blob marker, or of a text
// holding a line break, the text before the break.
QString EditorTextOf(const core::TField& field);

}  // namespace controls
