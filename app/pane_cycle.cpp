/*
 * Keeps the panes in one shared vector captured by both shortcut lambdas. Each key press finds the
 * pane holding the focus, then walks round the list to the next pane that has a focusable widget.
 */
#include "app/pane_cycle.h"

#include <QApplication>
#include <QShortcut>
#include <memory>

namespace app {

namespace {

using Panes = std::vector<std::vector<QPointer<QWidget>>>;

// The pane holding the focus (-1: none).
int FocusedPane(const Panes& panes) {
  const QWidget* focus = QApplication::focusWidget();
  for (std::size_t p = 0; p < panes.size(); ++p) {
    for (const QPointer<QWidget>& widget : panes[p]) {
      if (widget && focus != nullptr && (widget == focus || widget->isAncestorOf(focus))) {
        return static_cast<int>(p);
      }
    }
  }
  return -1;
}

void Cycle(const Panes& panes, int step) {
  const int count = static_cast<int>(panes.size());
  const int from = FocusedPane(panes);
  for (int i = 1; i <= count; ++i) {
    // Adding count*count keeps the sum non-negative before the modulo. With 3 panes, the focus in
    // pane 0 and step -1, i=1 gives (0-1+9)%3=2. With no focused pane, the start of -1 (forward)
    // or 0 (back) makes i=1 land on pane 0 or on the last pane.
    const int p = ((from < 0 ? (step > 0 ? -1 : 0) : from) + step * i + count * count) % count;
    for (const QPointer<QWidget>& widget : panes[p]) {
      if (widget && widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
      }
    }
  }
}

}  // namespace

void InstallPaneCycle(QWidget& window, Panes panes) {
  auto shared = std::make_shared<const Panes>(std::move(panes));
  auto* forward = new QShortcut(QKeySequence(Qt::Key_F6), &window);
  auto* back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), &window);
  QObject::connect(forward, &QShortcut::activated, &window, [shared] { Cycle(*shared, 1); });
  QObject::connect(back, &QShortcut::activated, &window, [shared] { Cycle(*shared, -1); });
}

}  // namespace app
