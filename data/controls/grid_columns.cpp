/*
 * Sizes the grid's columns and makes the texts its cells and editor show. A column is as wide as
 * its field's display width in digits or its label, whichever is wider, each padded by 4 pixels,
 * and DisplayWidthFor turns pixels back into characters. Cell text reads a held record's buffer,
 * while editor text reads the field's current value. Blob kinds show a kind marker, and strings
 * with a line break show only their first line.
 */
#include "data/controls/grid_columns.h"

#include <algorithm>

#include "data/core/field_format.h"

namespace controls {

int ColumnWidthFor(const core::TField& field, const QFontMetrics& metrics) {
  // Example: display width 10 with a 7-pixel digit gives 74; a label 90 pixels wide makes the
  // column 94.
  int byWidth = field.DisplayWidth() * metrics.horizontalAdvance(QLatin1Char('0')) + 4;
  int byTitle = metrics.horizontalAdvance(QString::fromStdString(field.DisplayLabel())) + 4;
  return std::max(byWidth, byTitle);
}

std::vector<TGridColumn> BuildColumns(const core::TDataSet& dataSet, const QFontMetrics& metrics) {
  std::vector<TGridColumn> columns;
  columns.reserve(dataSet.FieldCount());
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    core::TField* field = dataSet.Fields(i);
    columns.push_back({field, ColumnWidthFor(*field, metrics)});
  }
  return columns;
}

// The inverse of ColumnWidthFor, in the same width of the digit 0, rounded to the nearest
// character: a width read back gives the column it came from.
int DisplayWidthFor(int pixels, const QFontMetrics& metrics) {
  // Clamped to 1 so a font whose digit measures 0 cannot divide by zero.
  const int digit = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
  // Adding half a digit before the integer division rounds: with a 7-pixel digit, 74 pixels give
  // (70 + 3) / 7 = 10, the width that produced them.
  return std::max(1, (pixels - 4 + digit / 2) / digit);
}

QString BlobCellText(engine::FieldKind kind, const engine::Value& value) {
  if (!core::IsBlobKind(kind)) {
    return {};
  }
  bool hasData = false;
  // Text and bytes count as data only when non-empty; any other value counts when it is not null.
  if (const auto* text = std::get_if<std::string>(&value)) {
    hasData = !text->empty();
  } else if (const auto* bytes = std::get_if<engine::Bytes>(&value)) {
    hasData = !bytes->data.empty();
  } else {
    hasData = !engine::isNull(value);
  }
  QString name = QString::fromLatin1(engine::fieldKindName(kind));
  // The kind name is upper-cased only when the field holds data, so filled and empty blobs look
  // different.
  return QLatin1Char('(') + (hasData ? name.toUpper() : name) + QLatin1Char(')');
}

QString CellText(const core::TDataSet& dataSet, int row, const core::TField& field) {
  // Reads the held record at row from the buffer rather than the current field, so any held row
  // can be drawn.
  const engine::Value& value = dataSet.BufferValue(row, &field);
  if (core::IsBlobKind(field.DataType())) {
    return BlobCellText(field.DataType(), value);
  }
  return QString::fromStdString(core::DisplayTextOf(field.Format(), value));
}

bool HoldsLineBreak(const engine::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->find_first_of("\r\n") != std::string::npos;
}

QString EditorTextOf(const core::TField& field) {
  if (core::IsBlobKind(field.DataType())) {
    return BlobCellText(field.DataType(), field.Value());
  }
  const engine::Value value = field.Value();
  if (field.DataType() == engine::FieldKind::String && HoldsLineBreak(value)) {
    // The text before the break: what the one-line editor edits of it.
    const std::string& text = std::get<std::string>(value);
    return QString::fromStdString(text.substr(0, text.find_first_of("\r\n")));
  }
  // A non-empty reason means the format will not take this value as edit text.
  if (!core::WhyNotEditableAsText(field.Format(), value).empty()) {
    return QString::fromStdString(field.DisplayText());  // shown cut, never edited
  }
  return QString::fromStdString(field.EditText());
}

}  // namespace controls
