#pragma once
// Align rules of controls inside their parent: a bottom-aligned control keeps its height along
// the bottom edge, stretched to the width; a client-aligned one fills what is left; the others
// keep their position relative to the parent's top-left corner.
class QRect;
class QWidget;

namespace app {

enum class TAlign { alNone, alBottom, alClient };

void SetAlign(QWidget* control, TAlign align);
TAlign AlignOf(const QWidget* control);

// Places the aligned children of `parent` inside `clientRect`, bottom-aligned ones first (the
// first created lowest), then client-aligned ones in the rest, which may be 0 high.
void AlignControls(QWidget* parent, const QRect& clientRect);

// The height the bottom-aligned children of `parent` take together.
int BottomAlignedHeight(const QWidget* parent);

}  // namespace app
