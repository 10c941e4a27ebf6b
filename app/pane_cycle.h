#pragma once
// F6 and Shift+F6 move the focus from pane to pane of a window, forward and back, as in
// desktop applications; Tab keeps its own work inside each pane (the grid's cells).
#include <QPointer>
#include <QWidget>
#include <vector>

namespace app {

// Installs the two keys on `window`. Each pane is a list of widgets; F6 gives the focus to the
// first of the next pane after the one holding the focus (or one of its children), Shift+F6
// to the first of the previous one, round the list.
void InstallPaneCycle(QWidget& window, std::vector<std::vector<QPointer<QWidget>>> panes);

}  // namespace app
