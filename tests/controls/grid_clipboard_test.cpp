// Copy and paste on the grid's cells, through real keys and Qt's own clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <filesystem>
#include <string>
#include <vector>

#include "grid_fixture.h"

using core::TDataSetState;
using grid_testing::GridWindow;
using testing_support::TestApplication;
namespace g = grid_testing;

namespace {

// Both helpers go through QApplication's clipboard as UTF-8 text, the same clipboard the grid's
// copy and paste keys use.
std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }
void SetClipboard(const char* text) { QApplication::clipboard()->setText(QString::fromUtf8(text)); }

struct Shortcut {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};
// Each test runs once for every shortcut in these lists, so both copy keys and both paste keys are
// held to the same behaviour.
const std::vector<Shortcut> kCopyKeys = {{Qt::Key_C, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ControlModifier}};
const std::vector<Shortcut> kPasteKeys = {{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}};

TEST(GridClipboard, CopyOnAClosedCellTakesItsEditTextInFull) {
  GridWindow w(3);
  // 0.1 + 0.2 in a double has more digits than a rounded display shows, so the later check that
  // std::stod of the clipboard equals the same sum passes only if the copy carried the full edit
  // text.
  testing_support::ExecSql(w.file(), "UPDATE T SET PRICE = 0.1 + 0.2 WHERE ID = 1");
  w.table.Refresh();
  w.grid->SetSelectedIndex(g::kPrice);
  for (const Shortcut& k : kCopyKeys) {
    // The clipboard is reset before every key, so a copy that did nothing would leave "before"
    // there and fail the comparison.
    SetClipboard("before");
    w.Key(k.key, k.mods);
    EXPECT_EQ(Clipboard(), w.Field(g::kPrice)->EditText()) << k.key;
    EXPECT_EQ(std::stod(Clipboard()), 0.1 + 0.2) << "every digit, not a rounded display text";
    EXPECT_FALSE(w.grid->EditorMode());
    EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  }
  // With the editor open, its selection.
  w.Key(Qt::Key_F2);
  // With the editor open the copy takes only its selection, here the first three characters of its
  // text.
  w.Editor()->setSelection(0, 3);
  w.Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), w.EditorText().substr(0, 3));
  // On an empty table nothing is copied.
  GridWindow empty(0);
  SetClipboard("kept");
  empty.Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), "kept");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridClipboard, PasteOnAClosedCellTypesTheFirstLineThatTheFieldTakes) {
  struct Case {
    const char* name;
    int column;
    const char* clipboard;
    const char* stored;
  };
  // Each case is pasted with both paste keys into a fresh window; for example "1x2 3" into the
  // integer QTY keeps only its digits, "123", and the 26 letters into NAME are cut to 20, the
  // field's size.
  const std::vector<Case> cases = {
      {"a line break ends the text", g::kName, "Zed\nsecond line", "Zed"},
      {"cut to the field's size", g::kName, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
      {"characters the field refuses are left out", g::kQty, "1x2 3", "123"},
  };
  for (const Case& c : cases) {
    for (const Shortcut& k : kPasteKeys) {
      GridWindow w(3);
      w.grid->SetSelectedIndex(c.column);
      SetClipboard(c.clipboard);
      w.Key(k.key, k.mods);
      EXPECT_TRUE(w.grid->EditorMode()) << c.name;
      EXPECT_EQ(w.EditorText(), c.stored) << c.name;
      EXPECT_EQ(w.State(), TDataSetState::dsEdit) << c.name;
      EXPECT_TRUE(w.grid->EditorChanged()) << c.name;
      w.Key(Qt::Key_Down);
      // Only NAME and QTY appear in the cases, so every other column maps to QTY.
      const char* column = c.column == g::kName ? "NAME" : "QTY";
      EXPECT_EQ(w.FileValue(std::string("SELECT ") + column + " FROM T WHERE ID=1"), c.stored) << c.name;
      EXPECT_TRUE(TestApplication::TakeErrors().empty()) << c.name;
    }
  }
}

TEST(GridClipboard, PasteDoesNothingWhereTheCellCannotChange) {
  struct Case {
    const char* name;
    int column;
    bool readOnlyField;
    bool readOnlyTable;
    const char* clipboard;
  };
  // In every case the paste must leave the editor closed, the table browsing and no error
  // reported, so a paste that cannot change the cell is dropped without a message.
  const std::vector<Case> cases = {
      {"a read-only field", g::kName, true, false, "x"},
      {"a read-only table", g::kName, false, true, "x"},
      {"a memo", g::kNote, false, false, "x"},
      {"an empty clipboard", g::kName, false, false, ""},
      {"nothing the field takes", g::kQty, false, false, "abc"},
  };
  for (const Case& c : cases) {
    GridWindow w(3);
    if (c.readOnlyTable) {
      // The table is closed, its file made readable only by its owner and the table reopened, so
      // the reopened table sees a file it cannot write.
      w.table.Close();
      std::filesystem::permissions(w.file(), std::filesystem::perms::owner_read);
      w.table.Open();
    }
    // Every case sets the flag, so the fields of the other cases are explicitly left writable.
    w.Field(c.column)->SetReadOnly(c.readOnlyField);
    w.grid->SetSelectedIndex(c.column);
    SetClipboard(c.clipboard);
    w.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(w.grid->EditorMode()) << c.name;
    EXPECT_EQ(w.State(), TDataSetState::dsBrowse) << c.name;
    EXPECT_TRUE(TestApplication::TakeErrors().empty()) << c.name;
  }
}

}  // namespace
