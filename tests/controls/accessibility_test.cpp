// The grid and the navigator as Qt's accessibility interfaces present them to a screen reader,
// with accessibility switched on as an assistive technology switches it on, on real table files
// and real key events.
#include <gtest/gtest.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QAccessible>
#include <QTestAccessibility>
#include <functional>
#include <string>
#include <vector>

#include "data/controls/db_navigator.h"
#include "data/controls/navigator_accessible.h"
#include "data/core/data_link.h"
#include "grid_fixture.h"

using controls::TNavigateBtn;
using grid_testing::GridWindow;
using grid_testing::kId;
using grid_testing::kName;
using grid_testing::kQty;

namespace {

// Counts every notification the data source sends, to show that answering sends none.
class CountingLink : public core::TDataLink {
 public:
  int heard = 0;

 protected:
  void ActiveChanged() override { ++heard; }
  void EditingChanged() override { ++heard; }
  void DataSetChanged() override { ++heard; }
  void DataSetScrolled(int) override { ++heard; }
  void LayoutChanged() override { ++heard; }
  void RecordChanged(core::TField*) override { ++heard; }
  void UpdateData() override { ++heard; }
};

class Accessibility : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QTestAccessibility::initialize();
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  static void TearDownTestSuite() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QTestAccessibility::cleanup();
  }
  void SetUp() override {
    if (!QAccessible::isActive()) {
      GTEST_SKIP() << "this platform has no accessibility";
    }
  }

  // Lets the grid paint, which is when it reports.
  static void Settle() {
    QTest::qWait(20);
    QApplication::processEvents();
  }
};

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

std::string Name(QAccessibleInterface* iface) {
  return iface != nullptr ? iface->text(QAccessible::Name).toStdString() : "(none)";
}

// What each focus event names: "row,column" of a cell, "editor" for an editable text, else "-".
std::vector<std::string> FocusedCells() {
  std::vector<std::string> out;
  for (QAccessibleEvent* e : QTestAccessibility::events()) {
    if (e->type() != QAccessible::Focus) {
      continue;
    }
    QAccessibleInterface* target = e->accessibleInterface();
    if (target == nullptr) {
      out.push_back("-");
    } else if (QAccessibleTableCellInterface* cell = target->tableCellInterface()) {
      out.push_back(std::to_string(cell->rowIndex()) + "," + std::to_string(cell->columnIndex()));
    } else {
      out.push_back(target->role() == QAccessible::EditableText ? "editor" : "-");
    }
  }
  return out;
}

bool Saw(QAccessible::Event type, QAccessibleInterface* about = nullptr) {
  for (QAccessibleEvent* e : QTestAccessibility::events()) {
    if (e->type() == type && (about == nullptr || e->accessibleInterface() == about)) {
      return true;
    }
  }
  return false;
}

TEST_F(Accessibility, TheGridIsATableOfTheRecordsHeldNumberedAsTheDataset) {
  GridWindow w(100);
  Settle();
  QAccessibleInterface* grid = Of(w.grid);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->role(), QAccessible::Table);
  QAccessibleTableInterface* table = grid->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 100);
  EXPECT_EQ(table->columnCount(), 6);
  EXPECT_EQ(table->columnDescription(kName).toStdString(), "NAME");

  const int held = w.table.RecordsHeld();
  ASSERT_GT(held, 3);
  EXPECT_EQ(Name(table->cellAt(0, kName)), "R1");
  EXPECT_EQ(Name(table->cellAt(held - 1, kQty)), std::to_string(10 * held));
  EXPECT_EQ(table->cellAt(held, kName), nullptr);  // not held: no cell, nothing read

  QAccessibleInterface* current = table->cellAt(0, kId);
  EXPECT_TRUE(current->state().focused);
  EXPECT_TRUE(current->state().selected);
  EXPECT_EQ(grid->focusChild(), current);
  EXPECT_FALSE(table->cellAt(0, kName)->state().focused);
  const QList<QAccessibleInterface*> headers = table->cellAt(1, kName)->tableCellInterface()->columnHeaderCells();
  ASSERT_EQ(headers.size(), 1);
  EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(Name(headers[0]), "NAME");
  EXPECT_EQ(grid->childAt(current->rect().center().x(), current->rect().center().y()), current);

  // The titles, then the cells row by row; each child knows its place.
  EXPECT_EQ(grid->childCount(), 6 + held * 6);
  for (int i = 0; i < grid->childCount(); ++i) {
    QAccessibleInterface* child = grid->child(i);
    ASSERT_NE(child, nullptr) << i;
    EXPECT_EQ(grid->indexOfChild(child), i);
    EXPECT_EQ(child->parent(), grid);
    if (i >= 6) {
      EXPECT_EQ(child->tableCellInterface()->rowIndex(), (i - 6) / 6);
      EXPECT_EQ(child->tableCellInterface()->columnIndex(), i % 6);
    }
  }

  // At the end the rows held are the last ones, under their own numbers.
  w.Key(Qt::Key_End, Qt::ControlModifier);
  Settle();
  EXPECT_EQ(table->rowCount(), 100);
  EXPECT_EQ(table->cellAt(0, kName), nullptr);
  EXPECT_EQ(Name(table->cellAt(99, kName)), "R100");
  EXPECT_TRUE(table->cellAt(99, kId)->state().focused);
  EXPECT_EQ(table->selectedCells(), QList<QAccessibleInterface*>{table->cellAt(99, kId)});
}

TEST_F(Accessibility, AnsweringNeverMovesTheTableNorNotifies) {
  GridWindow w(60);
  w.Key(Qt::Key_Down);
  w.Key(Qt::Key_Down);
  Settle();
  CountingLink observer;
  observer.SetDataSource(&w.source);
  observer.heard = 0;  // attaching told it the source is active
  const std::int64_t recNo = w.table.RecNo();
  const int active = w.table.ActiveRecord();
  QTestAccessibility::clearEvents();

  QAccessibleInterface* grid = Of(w.grid);
  QAccessibleTableInterface* table = grid->tableInterface();
  std::string everything;
  for (int r = -5; r < table->rowCount() + 5; ++r) {
    for (int c = -1; c <= table->columnCount(); ++c) {
      if (QAccessibleInterface* cell = table->cellAt(r, c)) {
        everything += Name(cell);
        (void)cell->state();
        (void)cell->rect();
        (void)cell->tableCellInterface()->isSelected();
      }
    }
  }
  for (int i = 0; i < grid->childCount(); ++i) {
    everything += Name(grid->child(i));
  }
  (void)table->selectedCells();
  (void)grid->focusChild();
  EXPECT_FALSE(table->selectRow(40));  // a reader's request moves nothing
  EXPECT_NE(everything.find("R3"), std::string::npos);

  EXPECT_EQ(w.table.RecNo(), recNo);
  EXPECT_EQ(w.table.ActiveRecord(), active);
  EXPECT_EQ(observer.heard, 0);
  EXPECT_TRUE(QTestAccessibility::events().isEmpty());
  observer.SetDataSource(nullptr);
}

TEST_F(Accessibility, TheReaderHearsTheCurrentCellMoveAValueChangeAndTheEditorOpenAndClose) {
  GridWindow w(30);
  Settle();
  QAccessibleInterface* grid = Of(w.grid);
  QAccessibleTableInterface* table = grid->tableInterface();
  // Each key, where the reader hears the focus go last, and whether other rows are shown.
  const struct {
    const char* what;
    std::function<void()> act;
    std::string focused;
    bool scrolled;
  } cases[] = {
      {"Down", [&] { w.Key(Qt::Key_Down); }, "1,0", false},
      {"Right", [&] { w.Key(Qt::Key_Right); }, "1,1", false},
      {"Ctrl+End", [&] { w.Key(Qt::Key_End, Qt::ControlModifier); }, "29,1", true},
      {"F2 opens the editor", [&] { w.Key(Qt::Key_F2); }, "editor", false},
      {"Esc closes it", [&] { w.Key(Qt::Key_Escape); }, "29,1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTestAccessibility::clearEvents();
    c.act();
    Settle();
    const std::vector<std::string> focused = FocusedCells();
    ASSERT_FALSE(focused.empty());
    EXPECT_EQ(focused.back(), c.focused);
    EXPECT_EQ(Saw(QAccessible::VisibleDataChanged), c.scrolled);
    EXPECT_FALSE(Saw(QAccessible::TableModelChanged));
  }
  // The open editor is an editable text, found under the pointer and as the focused child.
  EXPECT_EQ(Of(w.Editor())->role(), QAccessible::EditableText);
  w.Key(Qt::Key_F2);
  const QPoint editorCenter = w.Editor()->mapToGlobal(w.Editor()->rect().center());
  EXPECT_EQ(grid->childAt(editorCenter.x(), editorCenter.y()), Of(w.Editor()));
  EXPECT_EQ(grid->focusChild(), Of(w.Editor()));
  w.Key(Qt::Key_Escape);

  // Typed text written into the field by Enter changes the cell the reader knows.
  QAccessibleInterface* cell = table->cellAt(29, kName);
  ASSERT_EQ(Name(cell), "R30");
  QTestAccessibility::clearEvents();
  w.Type("Zed");
  w.Key(Qt::Key_Return);
  Settle();
  EXPECT_EQ(Name(cell), "Zed");
  EXPECT_TRUE(Saw(QAccessible::NameChanged, cell));
  EXPECT_EQ(FocusedCells().back(), "29,1");

  // An insertion has no record number: the rows become the records held, a new table.
  QTestAccessibility::clearEvents();
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Escape);
  w.Key(Qt::Key_Insert);
  Settle();
  ASSERT_EQ(w.State(), core::TDataSetState::dsInsert);
  EXPECT_TRUE(Saw(QAccessible::TableModelChanged));
  EXPECT_EQ(table->rowCount(), w.table.RecordsHeld());
  EXPECT_EQ(Name(table->cellAt(w.grid->CurrentRow(), kName)), "");
}

TEST_F(Accessibility, TheNavigatorsButtonsAreNamedButtonsWithTheirEnabledState) {
  GridWindow w(3);
  auto* navigator = new controls::TDBNavigator(w.window.get());
  w.window->layout()->addWidget(navigator);
  navigator->SetDataSource(&w.source);
  Settle();
  const char* const names[] = {"First record",  "Prior record", "Next record", "Last record", "Insert record",
                               "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
  auto enabled = [&] {
    std::string out;
    for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
      QAccessibleInterface* button = Of(navigator->Button(static_cast<TNavigateBtn>(i)));
      out += button->state().disabled ? '.' : 'x';
    }
    return out;
  };
  for (int i = 0; i < controls::kNavigateBtnCount; ++i) {
    QAccessibleInterface* button = Of(navigator->Button(static_cast<TNavigateBtn>(i)));
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(Name(button), names[i]);
    EXPECT_FALSE(button->state().focusable);
    EXPECT_EQ(Of(navigator)->indexOfChild(button), i);
  }
  EXPECT_EQ(enabled(), "..xxxxx..x");

  // Pressed through the reader, Last acts as a click does; the grid keeps the focus.
  QAccessibleInterface* last = Of(navigator->Button(TNavigateBtn::nbLast));
  ASSERT_EQ(last->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Settle();
  EXPECT_EQ(w.Id(), "3");
  EXPECT_EQ(enabled(), "xx..xxx..x");
  EXPECT_TRUE(last->actionInterface()->actionNames().isEmpty());
  EXPECT_TRUE(w.grid->hasFocus());
}

}  // namespace
