// The cell editor's states and their transitions, without a window.
#include "data/controls/cell_edit_session.h"

#include <gtest/gtest.h>

using controls::NextEditState;
using controls::TEditEvent;
using controls::TEditState;

namespace {

// The table lists all sixteen pairs of the four states and four events, so a change to
// NextEditState's rules has to change the matching row here and nothing else.
TEST(CellEditSession, EveryEventFromEveryState) {
  constexpr TEditState kClosed = TEditState::Closed;
  constexpr TEditState kOpen = TEditState::Open;
  constexpr TEditState kChanged = TEditState::OpenChanged;
  // ClosedPending is a closed editor whose changed text is still held: Change and Close leave it
  // as it is, Open reloads the text into an open editor, and Clean drops it to Closed.
  constexpr TEditState kPending = TEditState::ClosedPending;
  struct Case {
    TEditState from;
    TEditEvent event;
    TEditState to;
  };
  // Read a row as from, event, to: for example {kChanged, Close, kPending} keeps the typed text
  // after the editor closes, while {kOpen, Close, kClosed} had nothing to keep.
  const Case cases[] = {
      // Opening loads the field's text: whatever was typed before is gone.
      {kClosed, TEditEvent::Open, kOpen},
      {kOpen, TEditEvent::Open, kOpen},
      {kChanged, TEditEvent::Open, kOpen},
      {kPending, TEditEvent::Open, kOpen},
      {kClosed, TEditEvent::Change, kPending},
      {kOpen, TEditEvent::Change, kChanged},
      {kChanged, TEditEvent::Change, kChanged},
      {kPending, TEditEvent::Change, kPending},
      // Closing keeps a changed text, pending.
      {kClosed, TEditEvent::Close, kClosed},
      {kOpen, TEditEvent::Close, kClosed},
      {kChanged, TEditEvent::Close, kPending},
      {kPending, TEditEvent::Close, kPending},
      {kClosed, TEditEvent::Clean, kClosed},
      {kOpen, TEditEvent::Clean, kOpen},
      {kChanged, TEditEvent::Clean, kOpen},
      {kPending, TEditEvent::Clean, kClosed},
  };
  for (const Case& c : cases) {
    // The enums are cast to int for the failure message, so a failing row is reported by the
    // numbers of its state and event.
    EXPECT_EQ(NextEditState(c.from, c.event), c.to)
        << "from " << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
  }
}

}  // namespace
