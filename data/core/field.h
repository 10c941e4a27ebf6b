#pragma once
// A field of a dataset: one column of its records, with its display settings.
#include <string>

#include "data/core/field_format.h"
#include "engine/field_def.h"
#include "engine/value.h"

namespace core {

class TDataSet;

class TField {
 public:
  TField(TDataSet* dataSet, const engine::FieldDef& def, int fieldNo);

  TDataSet* DataSet() const { return dataSet_; }
  const std::string& FieldName() const { return def_.name; }
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  engine::FieldKind DataType() const { return def_.kind; }
  int Size() const { return def_.size; }
  // The column of the record that holds this field's value.
  int FieldNo() const { return fieldNo_; }

  // Position in the dataset's field list; setting it moves the field and sends layout changed.
  int Index() const;
  void SetIndex(int index);
  // Width in characters; setting a different one sends layout changed.
  int DisplayWidth() const { return displayWidth_; }
  void SetDisplayWidth(int width);

  TAlignment Alignment() const;
  // True for fields the engine cannot set (generated columns) whatever SetReadOnly says.
  bool ReadOnly() const { return readOnly_ || def_.readOnly; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  // No field is calculated here: every field is a column of the table or the query's result.
  // The rules that exempt calculated fields stay written against this, and never apply.
  bool Calculated() const { return false; }
  bool Required() const { return def_.required; }
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(std::string mask) { editMask_ = std::move(mask); }
  // False for read-only, calculated and auto-increment fields and on a read-only dataset.
  bool CanModify() const;
  char DecimalSeparator() const { return format_.decimalSeparator; }
  const FieldFormat& Format() const { return format_; }

  // The value in the dataset's active record.
  engine::Value Value() const;
  bool IsNull() const { return engine::isNull(Value()); }
  // Raises EDatabaseError unless the dataset is in edit or insert state and the field can be
  // modified. Sends record changed for this field.
  void SetValue(const engine::Value& value);

  std::string DisplayText() const { return DisplayTextOf(format_, Value()); }
  std::string EditText() const { return EditTextOf(format_, Value()); }
  // Parses the text and sets the value; an invalid text raises EConvertError naming the field
  // and the expected form, and changes nothing.
  void SetEditText(const std::string& text);
  bool IsValidChar(char32_t ch) const { return IsValidFieldChar(format_, ch); }

 private:
  friend class TDataSet;
  TDataSet* dataSet_;
  engine::FieldDef def_;
  int fieldNo_;
  FieldFormat format_;
  std::string displayLabel_;
  int displayWidth_;
  bool readOnly_ = false;
  std::string editMask_;
};

}  // namespace core
