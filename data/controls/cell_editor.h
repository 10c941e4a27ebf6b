#pragma once
// TCellEditor: the grid's one-line editor laid over the current cell.
//
// Every way the line edit would change its text (keys, its context menu, undo and redo, a drop,
// an input-method commit) first passes its session's gate, TCellEditSession::BeginChange, which
// puts the dataset into edit state through AutoEdit or refuses the change. Text changes that
// reach the line edit some other way are undone while the dataset is not editing. The keys the
// grid acts on (EditorPassesToGrid: Up, Down, the page keys, Esc, Enter, F2, Tab, Insert,
// Ctrl+Delete) go to the grid's key handler.
#include <QLineEdit>
#include <functional>

#include "data/controls/grid_actions.h"

namespace core {
class TField;
}

namespace controls {

class TCellEditSession;

// Whether a line edit types the key's text: a printable character (a surrogate pair too), a
// private-use or a formatting character, and not with Ctrl or Ctrl+Shift alone held.
bool TypesText(const QKeyEvent& event);

class TCellEditor : public QLineEdit {
 public:
  // A child of the grid's viewport, hidden until its session opens it.
  TCellEditor(QWidget* viewport, TCellEditSession& session);

  // Where the keys of the grid go, and whether Tab and Shift+Tab are among them.
  void SetGridKeys(std::function<void(QKeyEvent*)> handler) { gridKeys_ = std::move(handler); }
  void SetTabKeys(TTabKeys tabs) { tabs_ = tabs; }

  // Applies the field's size limit, edit mask, alignment and modifiability.
  void Configure(const core::TField& field);
  // Replaces the text; the caret and selection stay when the text is the same, else the whole
  // text is selected.
  void Load(const QString& text);

  // A key or an input-method event the grid hands over as it opens the editor; errors propagate.
  void TakeKey(QKeyEvent* event) { KeyPress(event); }
  void TakeInputMethod(QInputMethodEvent* event) { InputMethod(event); }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The handlers' bodies; Qt's calls of the handlers report their errors (error_reporter.h).
  void KeyPress(QKeyEvent* event);
  void InputMethod(QInputMethodEvent* event);
  void Drop(QDropEvent* event);
  void ContextMenu(QContextMenuEvent* event);
  // Whether the key would change the text; typed receives the characters it would type.
  bool ChangesText(const QKeyEvent& event, QString* typed) const;

  TCellEditSession& session_;
  std::function<void(QKeyEvent*)> gridKeys_;
  TTabKeys tabs_ = TTabKeys::MoveFocus;
  int fieldMaxLength_ = 32767;  // the field's size in characters, for string fields
};

}  // namespace controls
