// The texts a field editor reads back: any text is either refused, naming the form it should
// have, or read as a value whose edit text the same field reads back unchanged. Any value the
// field holds shows an edit text the field takes back.
//
// Input: one byte for the kind, one for the size and scale, one for the decimal separator and
// a DECIMAL's declared precision, then the text (or, with the separator byte odd, eight bytes
// of a stored number first).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/core/field_format.h"

namespace {

using engine::FieldKind;
using engine::Value;

constexpr int kKinds = static_cast<int>(FieldKind::VarBytes) + 1;

[[noreturn]] void Fail(const char* what, const core::FieldFormat& format, const std::string& text) {
  std::fprintf(stderr, "%s: kind %s, size %d, scale %d, separator '%c', text \"%s\"\n", what,
               engine::fieldKindName(format.kind), format.size, format.scale, format.decimalSeparator, text.c_str());
  __builtin_trap();
}

bool SameValue(const Value& a, const Value& b) {
  const auto* x = std::get_if<double>(&a);
  const auto* y = std::get_if<double>(&b);
  if (x != nullptr && y != nullptr) {
    return *x == *y || (std::isnan(*x) && std::isnan(*y));
  }
  return a == b;
}

// The edit text of `value` is taken back; `exact` asks for the very same value.
void CheckShownValue(const core::FieldFormat& format, const Value& value, bool exact) {
  const std::string edit = core::EditTextOf(format, value);
  (void)core::DisplayTextOf(format, value);
  std::string expected;
  const std::optional<Value> back = core::ParseText(format, edit, &expected);
  if (!back) {
    Fail("the field refuses the edit text it showed", format, edit);
  }
  if (exact ? !SameValue(*back, value) : core::EditTextOf(format, *back) != edit) {
    Fail("an untouched edit would write back another value", format, edit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) {
    return 0;
  }
  core::FieldFormat format;
  format.kind = static_cast<FieldKind>(data[0] % kKinds);
  format.size = 1 + data[1] % 40;
  format.scale = data[1] % 8;
  format.decimalSeparator = (data[2] & 2) != 0 ? ',' : '.';
  format.precision = (data[2] & 4) != 0 ? 18 : 0;  // a DECIMAL with a declared scale, or as stored
  const bool storedNumber = (data[2] & 1) != 0;
  data += 3;
  size -= 3;
  if (core::IsBlobKind(format.kind)) {
    return 0;  // edited elsewhere, never as text
  }

  if (storedNumber) {
    // A number another program stored: whole numbers as they are, reals when the kind is real.
    if (size < 8) {
      return 0;
    }
    std::int64_t i = 0;
    std::memcpy(&i, data, sizeof i);
    double d = 0;
    std::memcpy(&d, data, sizeof d);
    switch (format.kind) {
      case FieldKind::Integer:
      case FieldKind::AutoInc:
        CheckShownValue(format, Value{i}, true);
        break;
      case FieldKind::Float:
        if (std::isfinite(d)) {
          CheckShownValue(format, Value{d}, true);
        }
        break;
      default:
        break;
    }
    return 0;
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  for (char32_t c : text) {
    (void)core::IsValidFieldChar(format, c);
  }
  (void)core::Utf8Length(text);
  std::string expected;
  const std::optional<Value> value = core::ParseText(format, text, &expected);
  if (!value) {
    if (expected.empty()) {
      Fail("refused without saying what form the text should have", format, text);
    }
    return 0;
  }
  const bool exact = format.kind != FieldKind::BCD && format.kind != FieldKind::Currency;
  CheckShownValue(format, *value, exact);
  return 0;
}
