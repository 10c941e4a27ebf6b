#pragma once
// The rules that adapt a stored form to the screen: the font height for the screen's density
// and the factor that scales every component by the measured text height.

namespace app {

// a * b / c rounded to nearest, halves away from zero. REQUIRES: c != 0.
int MulDiv(int a, int b, int c);

// The platform's default font height at a density: 8 points in pixels, rounded, negative as
// font heights are stored (-11 from 95 to 103 pixels per inch).
int DefaultFontHeight(int pixelsPerInch);

// The stored font height, or, when the density is not the design density and the stored
// height differs from the default height there, stored * density / design (-14 at 120).
int AdaptedFontHeight(int storedHeight, int pixelsPerInch, int designPixelsPerInch);

// A stored position or size scaled by measured / design text height (unchanged when equal).
int ScaledToTextHeight(int value, int measuredTextHeight, int designTextHeight);

}  // namespace app
