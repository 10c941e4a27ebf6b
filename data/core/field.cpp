/*
 * Implements a dataset column whose reads and writes all go through the owning dataset, which
 * holds the records, the active record and the field list. Text edits are length-checked, parsed
 * by the kind's format, then set. Width and position changes are reported back to the dataset.
 */
#include "data/core/field.h"

#include "data/core/dataset.h"
#include "data/core/exceptions.h"

namespace core {

TField::TField(TDataSet* dataSet, const engine::FieldDef& def, int fieldNo)
    : dataSet_(dataSet),
      def_(def),
      fieldNo_(fieldNo),
      format_{def.kind, def.size, def.scale, LocaleDecimalSeparator(), def.precision},
      displayLabel_(def.name),
      displayWidth_(DefaultDisplayWidth(def)) {}

// Linear search of the dataset's field list by identity; -1 when the field is not found in it.
int TField::Index() const {
  for (int i = 0; i < dataSet_->FieldCount(); ++i) {
    if (dataSet_->Fields(i) == this) {
      return i;
    }
  }
  return -1;
}

void TField::SetIndex(int index) { dataSet_->MoveField(this, index); }

void TField::SetDisplayWidth(int width) {
  // An unchanged width sends nothing, so repeated setting causes no layout change.
  if (width != displayWidth_) {
    displayWidth_ = width;
    dataSet_->FieldWidthChanged(this);
  }
}

TAlignment TField::Alignment() const {
  return TraitsOf(def_.kind).alignment;
}

bool TField::CanModify() const {
  return !ReadOnly() && !Calculated() && def_.kind != engine::FieldKind::AutoInc && dataSet_->CanModify();
}

engine::Value TField::Value() const {
  // With no record held there is nothing to read, so an empty value is returned.
  if (dataSet_->RecordsHeld() == 0) {
    return {};
  }
  return dataSet_->BufferValue(dataSet_->ActiveRecord(), this);
}

void TField::SetValue(const engine::Value& value) { dataSet_->SetFieldValue(this, value); }

void TField::SetEditText(const std::string& text) {
  // A value longer than the field's size (written by another program) is kept as it is until
  // the user changes it; a changed text must fit.
  if (def_.kind == engine::FieldKind::String && def_.size > 0 && Utf8Length(text) > def_.size && text != EditText()) {
    throw EConvertError("The value of field '" + displayLabel_ + "' is too long: " + std::to_string(Utf8Length(text)) +
                        " characters where at most " + std::to_string(def_.size) +
                        " fit. Shorten it, or cancel the change to keep the value as it was.");
  }
  std::string expected;
  // On failure expected receives the kind's required form for the message, and no value is set.
  auto value = ParseText(format_, text, &expected);
  if (!value) {
    throw EConvertError("'" + text + "' is not a valid value for field '" + displayLabel_ + "'. Enter " + expected +
                        ".");
  }
  SetValue(*value);
}

}  // namespace core
