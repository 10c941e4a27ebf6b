#pragma once
// TCellEditSession: the life of the grid's cell editor, from opening over a cell to the text
// written into its field.
//
// Its state is one TEditState:
//
//   state          editor shown   text changed since loaded or written
//   Closed         no             no
//   Open           yes            no
//   OpenChanged    yes            yes
//   ClosedPending  no             yes: kept for the next Write() (a post collects it)
//
//   event    transition                                         by
//   Open     any → Open (the field's text loads: a pending      Open()
//            text is dropped)
//   Change   Open → OpenChanged, Closed → ClosedPending         Changing(), TextEdited()
//   Close    Open → Closed, OpenChanged → ClosedPending         Close()
//   Clean    OpenChanged → Open, ClosedPending → Closed         Reload(), Write(), DropChange()
//
// The session remembers the cell its text belongs to (its field and row), which a pending text
// keeps after the grid moves on. It sees the grid only through TCellEditView (the current cell,
// its rectangle, the options and the widgets the focus moves between), as a delegate sees its
// view through a style option; it reaches the dataset through the grid's data link.
#include <QRect>
#include <QString>
#include <Qt>

#include "data/controls/grid_options.h"

class QInputMethodEvent;
class QKeyEvent;
class QPoint;
class QWidget;

namespace core {
class TDataLink;
class TDataSet;
class TField;
}  // namespace core

namespace controls {

class TCellEditor;

// The cell an editor belongs over: the grid's current cell.
struct TEditCell {
  core::TField* field = nullptr;  // null without columns
  int row = 0;                    // among the rows shown
  QRect rect;                     // in the viewport; empty when scrolled out of sight
};

// What the session sees of its grid, which implements it.
class TCellEditView {
 public:
  // The grid, which takes the focus back from the editor, and its viewport, the editor's parent.
  virtual QWidget& GridWidget() = 0;
  virtual QWidget& GridViewport() = 0;
  virtual TGridOptions GridOptions() const = 0;
  virtual TEditCell CurrentCell() const = 0;

 protected:
  ~TCellEditView() = default;
};

enum class TEditState { Closed, Open, OpenChanged, ClosedPending };
enum class TEditEvent { Open, Change, Close, Clean };

// The state after an event (the table above).
TEditState NextEditState(TEditState state, TEditEvent event);

// How an opening editor places the caret.
enum class TEditorCaret { SelectAll, AtEnd };

class TCellEditSession {
 public:
  // Makes the editor, a hidden child of the grid's viewport.
  TCellEditSession(TCellEditView& grid, core::TDataLink& link);
  ~TCellEditSession();
  TCellEditSession(const TCellEditSession&) = delete;
  TCellEditSession& operator=(const TCellEditSession&) = delete;

  TEditState State() const { return state_; }
  bool IsOpen() const { return state_ == TEditState::Open || state_ == TEditState::OpenChanged; }
  // Whether the text was changed since it was last loaded or written into its field.
  bool Changed() const { return state_ == TEditState::OpenChanged || state_ == TEditState::ClosedPending; }
  TCellEditor* Editor() const { return editor_; }
  // The field and row the editor's text belongs to.
  core::TField* Field() const { return field_; }
  int Row() const { return row_; }

  // Whether the grid's options and columns allow an editor at all.
  bool CanOpen() const;
  // Opens over the current cell with its field's text (a pending text is dropped) and takes
  // the focus; nothing when CanOpen() is false.
  void Open(TEditorCaret caret);
  // Open() with the caret where a press at `viewportPos` puts it.
  void OpenAt(QPoint viewportPos);
  // Hides the editor, giving the focus back to the grid first; a changed text stays pending.
  void Close();
  // Close() as a move or Esc does it: not with dgAlwaysShowEditor, which keeps it open.
  void CloseUnlessAlwaysShown();
  // Enter with dgAlwaysShowEditor: hidden and shown again, the typed text still pending.
  void Reopen();
  // F2 in the open editor: the selection goes, the caret to the end.
  void CaretToEnd();
  // Puts the editor over the current cell (out of sight when the column is scrolled away).
  void Place();
  // Open: takes the current cell and its field's value; closed: drops a pending text.
  void Reload();
  // Writes a changed text into its field (no post), putting the dataset in edit state through
  // AutoEdit first; the field's error propagates and the text stays changed.
  void Write();
  // The dataset left edit state: what the editor still holds is no longer a change.
  void DropChange();
  // The current record's row moved by `distance` without a move (the grid holds more or fewer
  // records before it): the editor's cell, and a pending text's, go with it.
  void RowShifted(int distance) {
    row_ += distance;
    toldRow_ += distance;
  }
  // The grid's source opened or closed: closed, no change, no cell.
  void Reset();

  // The one gate of every change of the editor's text: the field must be modifiable (else the
  // change is dropped), each typed character valid for it (else a beep), and the dataset must
  // enter edit state through AutoEdit (its error propagates). True when the change may go on.
  // A value holding a line break is refused once, with the reason, while the editor is open on
  // its cell; the editor then holds the text before the break and the next change goes on.
  bool BeginChange(const QString& typed);
  // The editor's text was changed after passing BeginChange().
  void Changing();
  // The line edit's own text edit signal: a change while editing, else undone.
  void TextEdited();
  // Focus moved away from the grid or its editor: writes a changed text, or with
  // dgCancelOnExit cancels an untouched insert, and closes. On an error the focus comes back.
  void FocusLeft(Qt::FocusReason reason);
  // The dataset inserts a record that neither the dataset nor the editor has changed.
  bool InsertedUntouched() const;

  // Ctrl+V on the closed cell: on a field that can be modified, opens the editor as typing
  // does and puts in the text's first line, without the characters the field refuses (a beep
  // when none is left) and cut to the field's size; elsewhere nothing.
  void Paste(const QString& text);

  // A key or an input-method event that opens the editor and goes on into it.
  void TypeKey(QKeyEvent* event);
  void TypeInputMethod(QInputMethodEvent* event);

 private:
  void Apply(TEditEvent event) { state_ = NextEditState(state_, event); }
  core::TDataSet* DataSet() const;
  void Repaint();

  TCellEditView& grid_;
  core::TDataLink& link_;
  TCellEditor* editor_;
  TEditState state_ = TEditState::Closed;
  core::TField* field_ = nullptr;
  int row_ = 0;
  // The cell whose line break the user has been told of since the editor opened (null: none).
  const core::TField* toldField_ = nullptr;
  int toldRow_ = -1;
};

}  // namespace controls
