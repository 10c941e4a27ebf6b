/*
 * The grid's line edit sends every way of changing its text through its session. A key, an
 * input-method event, a drop or a menu action is first judged for whether it would change the text
 * at all. Only then is BeginChange asked, the line edit's own handler applies the change, and
 * Changing() follows. Keys chosen by EditorPassesToGrid go to the grid's handler instead.
 * Configure fixes the limits from the field, and Load then sets the text. The Qt handlers wrap
 * their bodies in Guarded, while TakeKey and TakeInputMethod call the bodies directly.
 */
#include "data/controls/cell_editor.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include "data/controls/cell_edit_session.h"
#include "data/controls/error_reporter.h"
#include "data/controls/grid_columns.h"
#include "data/core/field.h"

namespace controls {

bool TypesText(const QKeyEvent& event) {
  const QString text = event.text();
  if (text.isEmpty()) {
    return false;
  }
  // toUcs4 turns a surrogate pair into one code point, so a character outside the basic plane is
  // judged as a whole.
  const char32_t first = text.toUcs4().value(0);
  // A formatting character passes before the modifier test, so it types even with Ctrl held.
  if (QChar::category(first) == QChar::Other_Format) {
    return true;
  }
  const Qt::KeyboardModifiers mods = event.modifiers();
  // Only Ctrl or Ctrl+Shift exactly are excluded, so a text produced with Ctrl+Alt still counts as
  // typed.
  if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    return false;
  }
  return QChar::isPrint(first) || QChar::category(first) == QChar::Other_PrivateUse;
}

TCellEditor::TCellEditor(QWidget* viewport, TCellEditSession& session) : QLineEdit(viewport), session_(session) {
  // Its own background and a frame in the selection colour tell it from a plain cell.
  setFrame(false);
  setAutoFillBackground(true);
  setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid palette(highlight); background: palette(base); "
                     "color: palette(text); padding: 0px; }"));
  setDragEnabled(false);
  hide();
  // textEdited reports user edits that reached the line edit without passing the gate; the session
  // decides whether they stand or are undone.
  connect(this, &QLineEdit::textEdited, this, [this] { Guarded([this] { session_.TextEdited(); }); });
}

void TCellEditor::Configure(const core::TField& field) {
  // Blob fields are shown but never typed into, like fields that cannot be modified.
  setReadOnly(!field.CanModify() || core::IsBlobKind(field.DataType()));
  // Applied by Load: lowering the limit here would cut the text still shown.
  fieldMaxLength_ = field.DataType() == engine::FieldKind::String && field.Size() > 0 ? field.Size() : 32767;
  QString mask = QString::fromStdString(field.EditMask());
  // Left alone when equal, so the current text is not passed through the mask again.
  if (inputMask() != mask) {
    setInputMask(mask);
  }
  Qt::Alignment align = field.Alignment() == core::TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
  setAlignment(align | Qt::AlignVCenter);
}

void TCellEditor::Load(const QString& text) {
  // A value longer than the field's size (written by another program) is shown whole, never
  // cut: typing past it is refused, and the field refuses a changed text that is still too long.
  // (A new limit only comes with another field, whose cell selects its text anyway.)
  const int limit = std::max(fieldMaxLength_, static_cast<int>(text.size()));
  if (maxLength() != limit) {
    setMaxLength(limit);
  }
  if (text == this->text()) {
    return;
  }
  setText(text);
  selectAll();
}

bool TCellEditor::event(QEvent* event) {
  // With dgTabs, Tab and Shift+Tab are the grid's keys here, not focus moves.
  if (event->type() == QEvent::KeyPress && tabs_ == TTabKeys::MoveCells) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

bool TCellEditor::ChangesText(const QKeyEvent& event, QString* typed) const {
  // Each case predicts a real change so that a key doing nothing calls no AutoEdit. For example,
  // Backspace at position 0 with no selection, or Delete at the end, returns false.
  if (event.matches(QKeySequence::Undo)) {
    return isUndoAvailable();
  }
  if (event.matches(QKeySequence::Redo)) {
    return isRedoAvailable();
  }
  if (event.matches(QKeySequence::Cut)) {
    return hasSelectedText();
  }
  if (event.matches(QKeySequence::Paste)) {
    return !QApplication::clipboard()->text().isEmpty();
  }
  if (event.matches(QKeySequence::Delete)) {
    return hasSelectedText() || cursorPosition() < text().size();
  }
  if (event.matches(QKeySequence::DeleteStartOfWord) || event.matches(QKeySequence::DeleteEndOfWord) ||
      event.matches(QKeySequence::DeleteEndOfLine) || event.matches(QKeySequence::DeleteCompleteLine)) {
    return !text().isEmpty();
  }
  if (event.key() == Qt::Key_Backspace) {
    return hasSelectedText() || cursorPosition() > 0;
  }
  // Only typed characters fill `typed`; every other change reaches BeginChange with an empty
  // string, so no character check applies to it.
  if (TypesText(event)) {
    *typed = event.text();
    return true;
  }
  return false;
}

void TCellEditor::keyPressEvent(QKeyEvent* event) {
  Guarded([&] { KeyPress(event); });
}

void TCellEditor::KeyPress(QKeyEvent* event) {
  // Accepted up front, so a key handled by the grid does not also travel to the editor's parent.
  event->accept();
  if (EditorPassesToGrid(event->key(), event->modifiers(), tabs_)) {
    if (gridKeys_) {
      gridKeys_(event);
    }
    return;
  }
  QString typed;
  if (ChangesText(*event, &typed)) {
    // A refused change consumes the key and leaves the text as it was; an AutoEdit error thrown
    // here is reported by Guarded.
    if (!session_.BeginChange(typed)) {
      return;
    }
    QLineEdit::keyPressEvent(event);
    // Called after the line edit has applied the key, so the session sees the new text.
    session_.Changing();
  } else {
    QLineEdit::keyPressEvent(event);
  }
  // Keys the line edit leaves alone do not travel on to the grid.
  event->accept();
}

void TCellEditor::inputMethodEvent(QInputMethodEvent* event) {
  Guarded([&] { InputMethod(event); });
}

void TCellEditor::InputMethod(QInputMethodEvent* event) {
  const bool changes =
      !event->commitString().isEmpty() || !event->preeditString().isEmpty() || event->replacementLength() > 0;
  if (changes && !session_.BeginChange(event->commitString())) {
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
  if (changes) {
    session_.Changing();
  }
}

void TCellEditor::dropEvent(QDropEvent* event) {
  Guarded([&] { Drop(event); });
}

void TCellEditor::Drop(QDropEvent* event) {
  // A drop passes the gate with no typed characters. Ignoring the event tells the drag source that
  // nothing was taken.
  if (!event->mimeData()->hasText() || !session_.BeginChange({})) {
    event->ignore();
    return;
  }
  QLineEdit::dropEvent(event);
  session_.Changing();
}

void TCellEditor::contextMenuEvent(QContextMenuEvent* event) {
  Guarded([&] { ContextMenu(event); });
}

void TCellEditor::ContextMenu(QContextMenuEvent* event) {
  // A menu of our own, so that its changing actions pass the gate before they run.
  const bool editable = !isReadOnly();
  const bool selected = hasSelectedText();
  QMenu menu(this);
  QAction* undo = menu.addAction(QStringLiteral("&Undo"));
  undo->setEnabled(editable && isUndoAvailable());
  QAction* redo = menu.addAction(QStringLiteral("&Redo"));
  redo->setEnabled(editable && isRedoAvailable());
  menu.addSeparator();
  QAction* cutAction = menu.addAction(QStringLiteral("Cu&t"));
  cutAction->setEnabled(editable && selected);
  QAction* copyAction = menu.addAction(QStringLiteral("&Copy"));
  copyAction->setEnabled(selected);
  QAction* pasteAction = menu.addAction(QStringLiteral("&Paste"));
  // Copy and Select All change nothing, so they run before the gate.
  pasteAction->setEnabled(editable && !QApplication::clipboard()->text().isEmpty());
  QAction* deleteAction = menu.addAction(QStringLiteral("Delete"));
  deleteAction->setEnabled(editable && selected);
  menu.addSeparator();
  QAction* selectAllAction = menu.addAction(QStringLiteral("Select All"));
  selectAllAction->setEnabled(!text().isEmpty());

  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == nullptr) {
    return;
  }
  if (chosen == copyAction) {
    copy();
    return;
  }
  if (chosen == selectAllAction) {
    selectAll();
    return;
  }
  if (!session_.BeginChange({})) {
    return;
  }
  if (chosen == undo) {
    QLineEdit::undo();
  } else if (chosen == redo) {
    QLineEdit::redo();
  } else if (chosen == cutAction) {
    cut();
  } else if (chosen == pasteAction) {
    paste();
  } else if (chosen == deleteAction) {
    del();
  }
  session_.Changing();
}

void TCellEditor::focusOutEvent(QFocusEvent* event) {
  // The base handler runs first. FocusLeft may then write the text, and on an error it takes the
  // focus back.
  QLineEdit::focusOutEvent(event);
  Guarded([&] { session_.FocusLeft(event->reason()); });
}

}  // namespace controls
