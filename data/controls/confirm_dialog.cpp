#include "data/controls/confirm_dialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "data/controls/plain_dialog.h"

namespace controls {
namespace {

// A message box that places itself in the middle of its screen once it knows its final size
// (QMessageBox fixes its size only while being shown, after QDialog has placed it).
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
};

}  // namespace

bool ConfirmDelete(QWidget* parent) {
  CentredMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                        QMessageBox::NoButton, parent);
  box.addButton(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.addButton(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  box.setWindowModality(Qt::ApplicationModal);
  controls::MakePlainDialog(box);
  // Without a window manager nothing gives the activation back once the box has gone.
  const QPointer<QWidget> active = QApplication::activeWindow();
  const bool confirmed = box.exec() != QMessageBox::Cancel;
  if (active) {
    active->activateWindow();
  }
  return confirmed;
}

}  // namespace controls
