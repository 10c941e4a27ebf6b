// The grid's context menu, on the right button's release (the press moves as any press does):
// Copy, Paste, Find..., Export to CSV...
#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include "data/controls/db_grid.h"
#include "data/controls/error_reporter.h"
#include "data/controls/grid_export.h"
#include "data/controls/grid_find.h"

namespace controls {

TGridFind& TDBGrid::Finder() {
  if (find_ == nullptr) {
    find_ = new TGridFind(this);
  }
  return *find_;
}

TGridExport& TDBGrid::Exporter() {
  if (export_ == nullptr) {
    export_ = new TGridExport(this);
  }
  return *export_;
}

void TDBGrid::ShowContextMenu(QPoint globalPos) {
  if (DataSet() == nullptr) {
    return;
  }
  // A popup, not a nested event loop: the grid goes on as before until an item is chosen.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("GridContextMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [this, menu](const QString& text, TGridAction action) {
    QAction* item = menu->addAction(text);
    connect(item, &QAction::triggered, this, [this, action] { Guarded([&] { Act(action); }); });
    return item;
  };
  add(QStringLiteral("&Copy"), TGridAction::Copy);
  add(QStringLiteral("&Paste"), TGridAction::Paste)
      ->setEnabled(options_.testFlag(TGridOption::dgEditing) && !QApplication::clipboard()->text().isEmpty());
  menu->addSeparator();
  add(QStringLiteral("&Find\u2026"), TGridAction::Find);
  add(QStringLiteral("&Export to CSV\u2026"), TGridAction::ExportCsv);
  menu->popup(globalPos);
}

}  // namespace controls
