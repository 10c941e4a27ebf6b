#pragma once
// Message boxes and the confirmation dialog are plain dialogs: a title, a system menu and a
// close button, never a minimise or maximise button, whatever the window manager would add to
// a window with no parent. Call it after setWindowModality, which rewrites the flags.
#include <QWidget>

namespace controls {

inline void MakePlainDialog(QWidget& dialog) {
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
}

}  // namespace controls
