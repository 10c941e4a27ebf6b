// Form1 as its stored description makes it: components, settings, links, tab order, focus,
// resizing, the button handlers and shutdown.
#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "qt_printers.h"

#include "app/forms/form_scroll_area.h"
#include "app/forms/panel.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "form_fixture.h"
#include "modal_box_watcher.h"
#include "support/sqlite_file.h"

namespace app_testing {
namespace {

using Form1Test = FormTest;

// Collects only the widget children of parent, in the order children() holds them, so that
// non-widget QObject children cannot disturb the ordered list comparisons below.
QObjectList ControlsOf(const QWidget* parent) {
  QObjectList controls;
  for (QObject* child : parent->children()) {
    if (child->isWidgetType()) {
      controls.push_back(child);
    }
  }
  return controls;
}

// Each expectation reads one setting back from the live form, so a wrong value points straight at
// the component that carries it.
TEST_F(Form1Test, CreatesTheComponentsOfItsDescriptionWithTheirSettings) {
  app::TForm1& form = ShowForm();
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.size(), QSize(1080, 529));
  EXPECT_EQ(form.font().family(), "DejaVu Sans");
  EXPECT_EQ(form.font().pixelSize(), 11);
  // The form's window colour must equal the application palette's Button role, not its own Window
  // role; the loop below checks the same for both panels.
  EXPECT_EQ(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_EQ(form.windowIcon().availableSizes(),
            (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));

  // The panels are children of the scroll area's client widget, not of the form itself, so the
  // lookups start there.
  QWidget* client = form.ScrollArea()->Client();
  // QObjectList comparison is ordered, so this also fixes the creation order of the children,
  // which the destruction order in the last test mirrors.
  EXPECT_EQ(ControlsOf(client), (QObjectList{form.Panel1, form.Panel2}));
  EXPECT_EQ(ControlsOf(form.Panel1), QObjectList{form.DBGrid1});
  EXPECT_EQ(ControlsOf(form.Panel2),
            (QObjectList{form.DBNavigator1, form.Memo1, form.Button1, form.Button2, form.Button3}));

  for (app::TPanel* panel : {form.Panel1, form.Panel2}) {
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(panel->lineWidth(), 1);
    EXPECT_EQ(panel->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  }
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_TRUE(form.Memo1->tabChangesFocus());
  EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(form.Memo1->wordWrapMode(), QTextOption::WordWrap);
  EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  const QPushButton* buttons[] = {form.Button1, form.Button2, form.Button3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i]->text(), QString("Button%1").arg(i + 1));
    EXPECT_FALSE(buttons[i]->isDefault());
    EXPECT_FALSE(buttons[i]->autoDefault());
  }

  EXPECT_EQ(form.Table1->Name(), "Table1");
  EXPECT_EQ(form.Table1->DatabaseName(), "STANDARD2");
  EXPECT_EQ(form.Table1->TableName(), "Almazi.db");
  EXPECT_TRUE(form.Table1->Active());
  EXPECT_EQ(form.Query1->Name(), "Query1");
  EXPECT_EQ(form.Query1->DatabaseName(), "STANDARD2");
  EXPECT_EQ(form.Query1->SQL(), "Select * from ALMAZI where YEAR_1>1850");
  EXPECT_TRUE(form.Query1->Active());
  // Executions counts runs of the statement; one run means opening the form did not run the query
  // a second time.
  EXPECT_EQ(form.Query1->Executions(), 1u);  // opened once, after Table1
  EXPECT_EQ(form.DataSource1->DataSet(), form.Table1);
  EXPECT_EQ(form.DBGrid1->DataSource(), form.DataSource1);
  EXPECT_EQ(form.DBNavigator1->DataSource(), form.DataSource1);
  EXPECT_EQ(form.Query1->DataSource(), form.DataSource1);
  // Attached grid, navigator, query.
  const auto& links = form.DataSource1->DataLinks();
  // ASSERT rather than EXPECT so that the indexing below never reads past a shorter list.
  ASSERT_EQ(links.size(), 3u);
  EXPECT_TRUE(links[0]->IsControl());
  EXPECT_TRUE(links[1]->IsControl());
  // Links are listed in attach order: grid, navigator, then the query, whose link is the only one
  // not belonging to a control.
  EXPECT_FALSE(links[2]->IsControl());
  EXPECT_EQ(form.DBGrid1->ColumnCount(), 3);
}

TEST_F(Form1Test, FocusStartsOnTheGridAndTabGoesRoundTheTabStops) {
  app::TForm1& form = ShowForm();
  // With no click or key yet, the grid holds the focus as soon as ShowForm returns.
  EXPECT_EQ(QApplication::focusWidget(), form.DBGrid1);

  // Tab inside the grid moves between its cells only.
  QTest::keyClick(form.DBGrid1, Qt::Key_Tab);
  // The grid consumes plain Tab itself, so the focus does not leave it.
  EXPECT_EQ(QApplication::focusWidget(), form.DBGrid1);

  // From the memo, Tab leaves it because tabChangesFocus is set; the chain then runs Button1,
  // Button2, Button3 and wraps to the grid, so the navigator never appears in the cycle.
  form.Memo1->setFocus(Qt::MouseFocusReason);
  const QWidget* forward[] = {form.Button1, form.Button2, form.Button3, form.DBGrid1};
  for (const QWidget* next : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  form.Button1->setFocus(Qt::MouseFocusReason);
  const QWidget* backward[] = {form.Memo1, form.DBGrid1};
  for (const QWidget* next : backward) {
    // Shift+Tab reaches widgets as Key_Backtab with the Shift modifier, which is why both are
    // sent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // Typing in the memo: Enter starts a new line and stays there.
  form.Memo1->setFocus(Qt::MouseFocusReason);
  // None of the buttons is default or auto-default, so Return is not taken by a button: it inserts
  // a newline and the focus stays in the memo.
  QTest::keyClicks(form.Memo1, "ab");
  QTest::keyClick(form.Memo1, Qt::Key_Return);
  QTest::keyClicks(form.Memo1, "c");
  EXPECT_EQ(form.Memo1->toPlainText(), "ab\nc");
  EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
}

// F6 and Shift+F6 cycle the panes, from the grid or from its open cell editor; inside the grid
// Tab and Shift+Tab move between cells, Ctrl+Tab and Alt+Tab do nothing.
TEST_F(Form1Test, F6CyclesTheGridTheMemoAndTheButtonsAndTabStaysInTheGrid) {
  app::TForm1& form = ShowForm();
  ASSERT_EQ(QApplication::focusWidget(), form.DBGrid1);
  // The buttons form one pane for F6, entered at Button1, so three presses lead from the grid back
  // to the grid.
  const QWidget* forward[] = {form.Memo1, form.Button1, form.DBGrid1};
  for (const QWidget* next : forward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  const QWidget* backward[] = {form.Button1, form.Memo1, form.DBGrid1};
  for (const QWidget* next : backward) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  // From the last button F6 goes round to the grid.
  form.Button3->setFocus(Qt::MouseFocusReason);
  // Leaving from Button3 still lands on the grid, not on Button1 or the memo.
  QTest::keyClick(form.Button3, Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), form.DBGrid1);

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Every case starts from column 1, so Tab gives 2, Shift+Tab gives 0, and Ctrl+Tab and Alt+Tab
    // leave it at 1.
    int column;  // the current column after the key, from the second
  } inGrid[] = {
      {Qt::Key_Tab, Qt::NoModifier, 2},
      {Qt::Key_Backtab, Qt::ShiftModifier, 0},
      {Qt::Key_Tab, Qt::ControlModifier, 1},
      {Qt::Key_Tab, Qt::AltModifier, 1},
  };
  for (const auto& c : inGrid) {
    form.DBGrid1->SetSelectedIndex(1);
    QTest::keyClick(form.DBGrid1, c.key, c.modifiers);
    // Streaming the key and modifiers names the failing case in the message.
    EXPECT_EQ(QApplication::focusWidget(), form.DBGrid1) << c.key << " " << c.modifiers.toInt();
    EXPECT_EQ(form.DBGrid1->SelectedIndex(), c.column) << c.key << " " << c.modifiers.toInt();
  }
  // With the cell editor open, F6 leaves it for the memo; the typed text is written.
  form.DBGrid1->SetSelectedIndex(1);
  QTest::keyClicks(form.DBGrid1, "Zed");
  // Without an open editor, the F6 below would test the plain grid path a second time.
  ASSERT_TRUE(form.DBGrid1->EditorMode());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
  // Leaving the editor writes its text into Table1's NAME field.
  EXPECT_EQ(form.Table1->FieldByName("NAME")->DisplayText(), "Zed");
}

TEST_F(Form1Test, Panel2KeepsItsHeightAlongTheBottomAndClipsTheControlsAtItsRight) {
  app::TForm1& form = ShowForm();
  const auto resizeTo = [&](int width, int height) {
    form.resize(width, height);
    // The resize is applied through events, so processing them first makes the geometries below
    // current.
    QCoreApplication::processEvents();
  };
  QScrollBar* vertical = form.ScrollArea()->verticalScrollBar();
  QScrollBar* horizontal = form.ScrollArea()->horizontalScrollBar();
  const struct {
    QSize client;
    QRect panel1, grid, panel2;
    bool verticalBar;
  } cases[] = {
      {{1080, 529}, {0, 0, 1080, 432}, {1, 1, 1078, 430}, {0, 432, 1080, 97}, false},
      {{650, 300}, {0, 0, 650, 203}, {1, 1, 648, 201}, {0, 203, 650, 97}, false},
      {{1600, 1000}, {0, 0, 1600, 903}, {1, 1, 1598, 901}, {0, 903, 1600, 97}, false},
      {{650, 97}, {0, 0, 650, 0}, {1, 1, 648, 0}, {0, 0, 650, 97}, false},
  };
  for (const auto& c : cases) {
    resizeTo(c.client.width(), c.client.height());
    EXPECT_EQ(form.Panel1->geometry(), c.panel1) << c.client.width() << "x" << c.client.height();
    EXPECT_EQ(form.DBGrid1->geometry(), c.grid) << c.client.width() << "x" << c.client.height();
    EXPECT_EQ(form.Panel2->geometry(), c.panel2) << c.client.width() << "x" << c.client.height();
    EXPECT_EQ(vertical->isVisible(), c.verticalBar);
    EXPECT_FALSE(horizontal->isVisible());
    // Nothing in Panel2 follows its width: Button3 keeps its stored place at every size.
    EXPECT_EQ(form.Button3->geometry(), QRect(808, 32, 75, 25));
  }
  // At 650 wide, Button1 (600..674) is cut at the panel's edge, Button2 and Button3 hidden.
  resizeTo(650, 300);
  // Button1 spans 600 to 674, so at 650 wide only 650 - 600 = 50 pixels of it can be seen.
  EXPECT_EQ(form.Button1->visibleRegion().boundingRect().width(), 50);
  EXPECT_TRUE(form.Button2->visibleRegion().isEmpty());
  EXPECT_TRUE(form.Button3->visibleRegion().isEmpty());

  // Lower than Panel2: the form scrolls vertically over it, never sideways.
  resizeTo(500, 60);
  EXPECT_TRUE(vertical->isVisible());
  EXPECT_FALSE(horizontal->isVisible());
  // Panel2 still needs 97 pixels in a 60 pixel view, so the bar scrolls 37 pixels; Panel2 follows
  // the viewport width, so no horizontal bar appears.
  EXPECT_EQ(vertical->maximum(), 97 - 60);
  EXPECT_EQ(form.Panel1->height(), 0);
  EXPECT_EQ(form.Panel2->height(), 97);
  EXPECT_EQ(form.Panel2->width(), form.ScrollArea()->viewport()->width());
}

TEST_F(Form1Test, Button1AndButton2TakeTheFocusAndDoNothingElse) {
  app::TForm1& form = ShowForm();
  // The watcher records every message box shown while it exists.
  ModalBoxWatcher boxes;
  // Moving to the second record gives the ID check below a value that a reset cursor would change.
  form.Table1->Next();
  const auto executions = form.Query1->Executions();
  for (QPushButton* button : {form.Button1, form.Button2}) {
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), button);
  }
  // Waiting lets queued events run, so a box or query run posted by a click would be counted.
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_EQ(form.Query1->Executions(), executions);
  EXPECT_EQ(form.Table1->State(), core::TDataSetState::dsBrowse);
  EXPECT_EQ(form.Table1->FieldByName("ID")->DisplayText(), "2");
}

TEST_F(Form1Test, AClickOnAButtonFirstDropsTheGridsUntouchedInsertedRecord) {
  app::TForm1& form = ShowForm();
  // Ctrl+End goes to the last record and Down past it appends an empty record, putting Table1 in
  // insert mode.
  QTest::keyClick(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(form.DBGrid1, Qt::Key_Down);
  ASSERT_EQ(form.Table1->State(), core::TDataSetState::dsInsert);
  const auto executions = form.Query1->Executions();
  QTest::mouseClick(form.Button2, Qt::LeftButton);
  EXPECT_EQ(form.Table1->State(), core::TDataSetState::dsBrowse);
  // Dropping the untouched record counts one more query run, while the file still holds only the
  // five rows the fixture wrote.
  EXPECT_EQ(form.Query1->Executions(), executions + 1);
  EXPECT_EQ(testing_support::QueryText(alias_ / "Almazi.db", "SELECT count(*) FROM ALMAZI"), "5");
}

// The press moves the focus away from the grid, whose text cannot be written: the error ends the
// press, so the button never goes down and its release clicks nothing; the grid keeps the focus.
TEST_F(Form1Test, AFailedWriteAsAPressLeavesTheGridEndsThatPress) {
  app::TForm1& form = ShowForm();
  // Column 2 is YEAR_1; typing "-" opens its editor with text that cannot be written as a year.
  form.DBGrid1->SetSelectedIndex(2);  // YEAR_1
  QTest::keyClicks(QApplication::focusWidget(), "-");
  // The editor, not the grid, now holds the focus; it is kept to check that the focus returns to
  // it.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, form.DBGrid1) << "the cell editor is open";
  ModalBoxWatcher boxes;
  QSignalSpy pressed(form.Button1, &QPushButton::pressed);
  QSignalSpy clicked(form.Button1, &QPushButton::clicked);
  // The press pulls the focus from the editor, the failed write raises exactly one box naming the
  // field, and the press ends there.
  QTest::mousePress(form.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_TRUE(boxes.Seen()[0].text.contains("YEAR_1")) << boxes.Seen()[0].text.toStdString();
  EXPECT_FALSE(form.Button1->isDown());
  // Releasing after the ended press emits neither pressed nor clicked.
  QTest::mouseRelease(form.Button1, Qt::LeftButton);
  EXPECT_EQ(pressed.size(), 0);
  EXPECT_EQ(clicked.size(), 0);
  // The box is modal, so the window must become active again before the focus can be read.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), editor);

  // With the text put back, the next click is an ordinary one.
  QTest::keyClick(editor, Qt::Key_Escape);
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(clicked.size(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  EXPECT_EQ(boxes.Seen().size(), 1u);
}

TEST_F(Form1Test, Button3OnAClosedQueryRunsItsStatementAndLeavesItClosed) {
  app::TForm1& form = ShowForm();
  ModalBoxWatcher boxes;
  // Closing first is what makes Button3 run the statement without opening the query or raising an
  // error.
  form.Query1->Close();
  const auto executions = form.Query1->Executions();
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_FALSE(form.Query1->Active());
  EXPECT_EQ(form.Query1->Executions(), executions + 1);
}

TEST_F(Form1Test, Button3OnTheOpenQueryShowsTheErrorAndTheWindowGoesOn) {
  app::TForm1& form = ShowForm();
  QWidget* focusWhileBoxUp = nullptr;
  // The callback runs while the box is up and records where the focus was at that moment.
  ModalBoxWatcher boxes([&] { focusWhileBoxUp = QApplication::focusWidget(); });
  QTest::mouseClick(form.Button3, Qt::LeftButton);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].title, QApplication::applicationName());
  // The message is prefixed with the component name Query1.
  EXPECT_EQ(boxes.Seen()[0].text, "Query1: Cannot perform this operation on an open dataset.");
  EXPECT_EQ(boxes.Seen()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.Seen()[0].modality, Qt::ApplicationModal);
  // While the box is up, the focus has left Button3.
  EXPECT_NE(focusWhileBoxUp, form.Button3);
  // Back in the window, with the focus where the click put it; the window still works.
  EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), form.Button3);
  EXPECT_TRUE(form.Query1->Active());
  // Button3 is the last tab stop, so Tab wraps to the grid; moving Down there reaching ID 2 shows
  // that the grid and table still respond after the error.
  QTest::keyClick(form.Button3, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form.DBGrid1);
  QTest::keyClick(form.DBGrid1, Qt::Key_Down);
  EXPECT_EQ(form.Table1->FieldByName("ID")->DisplayText(), "2");
}

TEST_F(Form1Test, ClosingDestroysTheControlsLastChildFirstAndDropsAnOpenEdit) {
  app::TForm1& form = ShowForm();
  // An edit is left open, with changed text that is never posted.
  form.Table1->Edit();
  form.Table1->FieldByName("NAME")->SetEditText("Changed");
  std::vector<QString> destroyed;
  for (QWidget* control : std::initializer_list<QWidget*>{form.Panel1, form.DBGrid1, form.Panel2, form.DBNavigator1,
                                                          form.Memo1, form.Button1, form.Button2, form.Button3}) {
    // The name is captured when connecting, so the handler reads nothing from the object being
    // destroyed.
    QObject::connect(control, &QObject::destroyed,
                     [&destroyed, name = control->objectName()] { destroyed.push_back(name); });
  }
  form.close();
  // Resetting the fixture's pointer deletes the closed form and, with it, every control.
  form_.reset();
  // Controls go last-created first, and each panel only after its own children.
  EXPECT_EQ(destroyed, (std::vector<QString>{"Button3", "Button2", "Button1", "Memo1", "DBNavigator1", "Panel2",
                                             "DBGrid1", "Panel1"}));
  // The stored name is unchanged, so closing dropped the open edit rather than posting it.
  EXPECT_EQ(testing_support::QueryText(alias_ / "Almazi.db", "SELECT NAME FROM ALMAZI WHERE ID = 1"), "N1");
}

}  // namespace
}  // namespace app_testing
