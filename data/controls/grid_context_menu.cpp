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
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("GridContextMenu"));
  QAction* copy = menu.addAction(QStringLiteral("&Copy"));
  QAction* paste = menu.addAction(QStringLiteral("&Paste"));
  paste->setEnabled(options_.testFlag(TGridOption::dgEditing) && !QApplication::clipboard()->text().isEmpty());
  menu.addSeparator();
  QAction* find = menu.addAction(QStringLiteral("&Find\u2026"));
  QAction* exportCsv = menu.addAction(QStringLiteral("&Export to CSV\u2026"));
  QAction* chosen = menu.exec(globalPos);
  if (chosen == copy) {
    Act(TGridAction::Copy);
  } else if (chosen == paste) {
    Act(TGridAction::Paste);
  } else if (chosen == find) {
    Act(TGridAction::Find);
  } else if (chosen == exportCsv) {
    Act(TGridAction::ExportCsv);
  }
}

}  // namespace controls
