#pragma once
// The pictures of the navigator's buttons, drawn as vectors so they stay crisp at any scale.
#include <QColor>
#include <QRectF>

#include "data/controls/navigate_btn.h"

class QPainter;

namespace controls {

// Draws the button's picture centred in the box; enabled pictures are in colour, disabled ones
// in the single colour given.
void PaintNavGlyph(QPainter& painter, TNavigateBtn button, const QRectF& box, bool enabled,
                   const QColor& disabledColor);

}  // namespace controls
