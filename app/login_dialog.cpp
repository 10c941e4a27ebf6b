/*
 * Builds and runs a modal login dialog over the active window, pre-filled from params, and writes
 * the user name and password back into params only when OK is pressed.
 */
#include "app/login_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

bool ShowLoginDialog(core::TLoginParams& params) {
  // Stack object: exec blocks, and on return the dialog is destroyed together with the child
  // widgets it owns.
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("Database Login"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  form->addRow(QStringLiteral("Database:"), new QLabel(QString::fromStdString(params.DatabaseName)));
  auto* user = new QLineEdit(QString::fromStdString(params.UserName));
  user->setObjectName(QStringLiteral("UserName"));
  form->addRow(QStringLiteral("&User Name:"), user);
  auto* password = new QLineEdit;
  password->setObjectName(QStringLiteral("Password"));
  password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("&Password:"), password);
  if (!params.Refusal.empty()) {
    // The server's reason for refusing the previous try; it never holds the password.
    auto* refusal = new QLabel(QString::fromStdString(params.Refusal));
    refusal->setObjectName(QStringLiteral("Refusal"));
    // Plain text, so any markup in the server's message is shown literally rather than rendered.
    refusal->setTextFormat(Qt::PlainText);
    refusal->setWordWrap(true);
    layout->addWidget(refusal);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // The focus goes to the password, the user name being pre-filled from params.
  password->setFocus();
  const bool ok = dialog.exec() == QDialog::Accepted;
  // On Cancel params is left untouched, so its earlier user name and password stand.
  if (ok) {
    params.UserName = user->text().toStdString();
    params.Password = password->text().toStdString();
  }
  // Cleared on both outcomes, before the dialog and its field are destroyed.
  password->clear();
  return ok;
}

}  // namespace app
