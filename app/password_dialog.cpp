/*
 * Runs an application-modal dialog asking for a table's password and hands an accepted password
 * out as an engine::Secret. The field and its QString copy are emptied on both outcomes, and the
 * UTF-8 copy made on OK is wiped as soon as the Secret holds it.
 */
#include "app/password_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

bool ShowPasswordDialog(const core::TPasswordParams& params, engine::Secret& password) {
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QStringLiteral("Enter password"));
  dialog.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  auto* table = new QLabel(QString::fromStdString(params.TableName));
  table->setObjectName(QStringLiteral("TableName"));
  // Plain text, so a table name containing markup is shown as it is.
  table->setTextFormat(Qt::PlainText);
  form->addRow(QStringLiteral("Table:"), table);
  // A password field copies and drags nothing; without a context menu it offers neither.
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("Password"));
  field->setEchoMode(QLineEdit::Password);
  field->setContextMenuPolicy(Qt::NoContextMenu);
  form->addRow(QStringLiteral("&Password:"), field);
  if (params.Refused) {
    auto* refusal = new QLabel(QStringLiteral("That password did not open the table."));
    refusal->setObjectName(QStringLiteral("Refusal"));
    layout->addWidget(refusal);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  field->setFocus();
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Copied out before the field is emptied; after the next line the field no longer holds the
  // password.
  QString text = field->text();
  field->setText(QString());  // also drops the field's undo history, which holds what was typed
  if (ok) {
    QByteArray utf8 = text.toUtf8();
    password = engine::Secret(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    // Wipes the temporary UTF-8 bytes once the Secret has been built from them.
    engine::wipeBytes(utf8.data(), static_cast<size_t>(utf8.size()));
  }
  // Overwrites this copy's characters with zeros before it goes out of scope.
  text.fill(QChar(0));
  return ok;
}

}  // namespace app
