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
