/*
 * Integer scaling helpers for font heights and control geometry, rounding half away from zero.
 */
#include "app/forms/form_scaling.h"

#include <cstdint>
#include <cstdlib>

#include "data/core/require.h"

namespace app {

int MulDiv(int a, int b, int c) {
  ALMAZI_REQUIRE(c != 0);
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // The 64-bit product avoids overflow before dividing, and adding half the divisor rounds the
  // result: 1584 / 96 = 16.5 becomes 17.
  const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
  return static_cast<int>((product < 0) != (c < 0) ? -magnitude : magnitude);
}

// At 96 pixels per inch, an 8-point font is -MulDiv(8, 96, 72) = -11.
int DefaultFontHeight(int pixelsPerInch) { return -MulDiv(8, pixelsPerInch, 72); }

int AdaptedFontHeight(int storedHeight, int pixelsPerInch, int designPixelsPerInch) {
  if (pixelsPerInch == designPixelsPerInch || storedHeight == DefaultFontHeight(pixelsPerInch)) {
    return storedHeight;
  }
  return MulDiv(storedHeight, pixelsPerInch, designPixelsPerInch);
}

int ScaledToTextHeight(int value, int measuredTextHeight, int designTextHeight) {
  if (measuredTextHeight == designTextHeight) {
    return value;
  }
  return MulDiv(value, measuredTextHeight, designTextHeight);
}

}  // namespace app
