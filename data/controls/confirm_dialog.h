#pragma once
// The confirmation asked before a record is deleted.
class QWidget;

namespace controls {

// Shows the modal "Confirm" dialog asking "Delete record?", centred on the screen, with "OK"
// (the default) and "Cancel" (also Esc or closing the dialog). True unless Cancel was chosen.
bool ConfirmDelete(QWidget* parent);

}  // namespace controls
