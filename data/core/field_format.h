#pragma once
// How each field kind's value is shown as text and read back from text.
//
// Numbers use the locale's decimal separator (LC_NUMERIC; "." in the C locale), dates are
// ISO (YYYY-MM-DD), times HH:MM:SS, date-times "YYYY-MM-DD HH:MM:SS", logicals True/False.
// Parsing is strict: a text that is not exactly of the kind's form is refused.
#include <optional>
#include <string>

#include "engine/field_def.h"
#include "engine/value.h"

namespace core {

// The decimal separator of the user's locale, read once.
char LocaleDecimalSeparator();

struct FieldFormat {
  engine::FieldKind kind;
  int size = 0;   // string fields: characters, 0 for any length
  int scale = 0;  // BCD
  char decimalSeparator = '.';
  int precision = 0;  // BCD; 0 shows the value as stored
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Which keystrokes a field's editor takes: any; a sign and digits; also the decimal separator
// and the exponent letter (and the letters of "inf"); a sign, digits and the separator.
enum class KeyFilter { AnyKey, WholeNumber, RealNumber, Decimal };

// Where a field's default display width comes from: the kind's width, or the definition's size
// or precision when it has one.
enum class WidthFrom { Fixed, Size, Precision };

// How a field kind is shown, typed and read back: one row a kind, in field_format.cpp, used by
// the field, the grid's cells and editor, and the find. The kind's name, declared types and
// comparison are the engine's (engine/field_kinds.h). Adding a kind is a row in each table.
struct FieldKindTraits {
  engine::FieldKind kind;
  TAlignment alignment;
  int displayWidth;  // characters
  WidthFrom widthFrom;
  KeyFilter keys;
  bool editedAsText;  // false for memo, blob, graphic, bytes: never edited in a line of text
  // Of a value that is not null.
  std::string (*display)(const FieldFormat& format, const engine::Value& value);
  std::string (*edit)(const FieldFormat& format, const engine::Value& value);
  // The value of a text; nothing, with the form it should have in expected, when it is invalid.
  std::optional<engine::Value> (*parse)(const FieldFormat& format, const std::string& text, std::string* expected);
};

const FieldKindTraits& TraitsOf(engine::FieldKind kind);

// The most characters of a string value a cell shows before its cut mark.
constexpr int kMaxDisplayLength = 1000;
// What a cell shows after a string value it cuts short.
inline constexpr const char* kCutMark = "\u2026";

std::string DisplayTextOf(const FieldFormat& format, const engine::Value& value);
std::string EditTextOf(const FieldFormat& format, const engine::Value& value);

// The value a text stands for; an empty text is an empty value. Returns nothing, and fills
// expected with the form the text should have (e.g. "a date as YYYY-MM-DD"), when it is invalid.
std::optional<engine::Value> ParseText(const FieldFormat& format, const std::string& text, std::string* expected);

// Whether a keystroke may go into the field's text: numeric kinds take a sign and digits,
// float and currency also the exponent letter and the decimal separator, BCD the separator.
bool IsValidFieldChar(const FieldFormat& format, char32_t ch);

// Why a string value cannot be edited as one line of text (it holds a line break or binary
// data); empty when it can. Such a value is shown cut, with kCutMark.
std::string WhyNotEditableAsText(const FieldFormat& format, const engine::Value& value);

// Number of characters (UTF-8 code points) in a text.
int Utf8Length(const std::string& text);

bool IsNumericKind(engine::FieldKind kind);
// Kinds that cannot be edited as text (memo, blob, graphic, bytes...).
bool IsBlobKind(engine::FieldKind kind);
// The display width in characters a field of that kind gets by default.
int DefaultDisplayWidth(const engine::FieldDef& def);

}  // namespace core
