// The grid's vertical scroll bar in its two forms: over record numbers when the dataset numbers
// its records, else five positions. Real mouse events on the bar.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "engine/cursor.h"
#include "grid_fixture.h"
#include "scroll_bar_input.h"

using core::TDataSetState;
using grid_testing::ClickSub;
using grid_testing::DragThumbTo;
using grid_testing::GridWindow;
using grid_testing::SubRect;
using testing_support::TestApplication;

namespace {

TEST(GridScrollBar, RangesOverTheRecordNumbers) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  const int rows = w.grid->VisibleRowCount();
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->pageStep(), rows);
  EXPECT_EQ(bar->value(), 1);

  ClickSub(bar, QStyle::SC_ScrollBarAddLine);  // just below the bottommost row
  EXPECT_EQ(w.Id(), std::to_string(rows + 1));
  EXPECT_EQ(bar->value(), rows + 1);
  ClickSub(bar, QStyle::SC_ScrollBarSubLine);  // just above the topmost row
  EXPECT_EQ(w.Id(), "1");
  ClickSub(bar, QStyle::SC_ScrollBarAddPage);
  EXPECT_EQ(w.Id(), std::to_string(rows + 1));
  ClickSub(bar, QStyle::SC_ScrollBarSubPage);
  EXPECT_EQ(w.Id(), "1");
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(w.Id(), "100");
  EXPECT_EQ(bar->value(), 100);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(w.Id(), "1");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridScrollBar, TheThumbMovesNothingUntilReleased) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  int released = 0;
  DragThumbTo(bar, 60, [&] {
    EXPECT_EQ(w.Id(), "1");
    released = bar->sliderPosition();
  });
  ASSERT_GT(released, 40);
  EXPECT_EQ(w.Id(), std::to_string(released));
  EXPECT_EQ(bar->value(), released);
  // The record jumped to sits in the middle of the rows shown.
  EXPECT_EQ(w.grid->CurrentRow(), w.grid->VisibleRowCount() / 2);
  DragThumbTo(bar, 100);
  EXPECT_EQ(w.Id(), "100");
}

TEST(GridScrollBar, AJumpWritesThePendingTextAndClosesTheEditor) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  DragThumbTo(bar, 50);
  const std::string id = w.Id();
  const int row = w.grid->CurrentRow();
  w.grid->SetSelectedIndex(grid_testing::kName);
  w.Type("Jump");
  DragThumbTo(bar, 80);
  ASSERT_EQ(w.grid->CurrentRow(), row) << "the record jumped to takes the editor's row";
  EXPECT_NE(w.Id(), id);
  EXPECT_FALSE(w.grid->EditorMode());
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID=" + id), "Jump");
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// A move of the bar that fails (the pending text is no date) is reported once: the bar stops
// repeating it while held, and the thumb stays at the current record.
TEST(GridScrollBar, AFailedMoveIsReportedOnceAndNotRepeatedWhileHeld) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  w.grid->SetSelectedIndex(grid_testing::kWhen);
  w.Type("zz");
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, SubRect(bar, QStyle::SC_ScrollBarAddLine).center());
  QTest::qWait(800);  // well past the bar's delay before it repeats
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, SubRect(bar, QStyle::SC_ScrollBarAddLine).center());
  DragThumbTo(bar, 60);
  QTest::qWait(0);
  EXPECT_EQ(TestApplication::TakeErrors().size(), 1u);
  EXPECT_EQ(w.Id(), "1");
  EXPECT_EQ(bar->value(), 1);
  EXPECT_EQ(bar->sliderPosition(), 1);
  EXPECT_TRUE(w.grid->EditorMode());
  EXPECT_EQ(w.EditorText(), "zz");
}

TEST(GridScrollBar, StaysInPlaceWhileARecordIsInserted) {
  GridWindow w(100);
  QScrollBar* bar = w.grid->verticalScrollBar();
  for (int i = 0; i < 5; ++i) {
    w.Key(Qt::Key_Down);
  }
  w.Key(Qt::Key_Insert);
  ASSERT_EQ(w.State(), TDataSetState::dsInsert);
  EXPECT_EQ(bar->value(), 6);
  w.Key(Qt::Key_Up);  // not at EOF: a move off the insertion, which drops it
  EXPECT_EQ(w.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(bar->value(), std::stoi(w.Id()));
}

// The engine's cursor on T with its record numbering switched off, as engines that do not
// number their records give it; everything else goes to the real cursor.
class UnnumberedCursor : public engine::Cursor {
 public:
  explicit UnnumberedCursor(std::unique_ptr<engine::Cursor> real) : real_(std::move(real)) {}
  const std::vector<engine::FieldDef>& fields() const override { return real_->fields(); }
  bool canModify() const override { return real_->canModify(); }
  bool numbersRecords() const override { return false; }
  std::int64_t recordCount() override { return -1; }
  std::vector<engine::Record> first(int n) override { return Strip(real_->first(n)); }
  std::vector<engine::Record> last(int n) override { return Strip(real_->last(n)); }
  std::vector<engine::Record> after(const engine::Record& a, int n) override { return Strip(real_->after(a, n)); }
  std::vector<engine::Record> before(const engine::Record& a, int n) override { return Strip(real_->before(a, n)); }
  std::optional<engine::Record> read(const engine::RecordKey& key) override { return real_->read(key); }
  std::optional<engine::Record> atRecNo(std::int64_t) override { return std::nullopt; }
  void lock(const engine::RecordKey& key) override { real_->lock(key); }
  void unlock(const engine::RecordKey& key) override { real_->unlock(key); }
  engine::Record insert(const engine::Row& values) override { return real_->insert(values); }
  engine::Record update(const engine::Record& old, const engine::Row& values) override {
    return real_->update(old, values);
  }
  bool remove(const engine::Record& record) override { return real_->remove(record); }
  void refresh() override { real_->refresh(); }

 private:
  static std::vector<engine::Record> Strip(std::vector<engine::Record> records) {
    for (auto& r : records) {
      r.recNo = 0;
    }
    return records;
  }
  std::unique_ptr<engine::Cursor> real_;
};

class UnnumberedTable : public core::TTable {
 public:
  using TTable::TTable;

 protected:
  std::unique_ptr<engine::Cursor> CreateCursor() override {
    return std::make_unique<UnnumberedCursor>(TTable::CreateCursor());
  }
};

// The grid on that table.
class UnnumberedGrid {
 public:
  explicit UnnumberedGrid(int rows) : w(rows) {
    table.SetDatabaseName("TESTDB");
    table.SetTableName("T.db");
    w.source.SetDataSet(&table);
    table.Open();
    w.grid->setFocus();
  }
  ~UnnumberedGrid() { w.source.SetDataSet(nullptr); }
  std::string Id() const { return table.FieldByName("ID")->DisplayText(); }
  GridWindow w;
  UnnumberedTable table{"Table2"};
};

TEST(GridScrollBar, HasFivePositionsWhenRecordsAreNotNumbered) {
  UnnumberedGrid q(100);
  QScrollBar* bar = q.w.grid->verticalScrollBar();
  const int rows = q.w.grid->VisibleRowCount();
  ASSERT_FALSE(q.table.IsSequenced());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 0);  // BOF after opening
  q.w.Key(Qt::Key_Down);
  EXPECT_EQ(bar->value(), 2);
  q.w.Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 4);

  DragThumbTo(bar, 0, [&] { EXPECT_EQ(q.Id(), "100"); });
  EXPECT_EQ(q.Id(), "1");
  EXPECT_EQ(bar->value(), 0);
  DragThumbTo(bar, 3);  // forward a page
  EXPECT_EQ(q.Id(), std::to_string(1 + rows));
  EXPECT_EQ(bar->value(), 2);
  DragThumbTo(bar, 1);  // back a page
  EXPECT_EQ(q.Id(), "1");
  DragThumbTo(bar, 4);
  EXPECT_EQ(q.Id(), "100");
  EXPECT_EQ(bar->value(), 4);
  ClickSub(bar, QStyle::SC_ScrollBarSubPage);
  EXPECT_EQ(q.Id(), std::to_string(100 - rows));
  ClickSub(bar, QStyle::SC_ScrollBarAddLine);  // the record just below the bottommost row
  EXPECT_EQ(q.Id(), "100");
  EXPECT_EQ(bar->value(), 2);
  ClickSub(bar, QStyle::SC_ScrollBarAddLine);  // there is none: EOF
  EXPECT_TRUE(q.table.Eof());
  EXPECT_EQ(bar->value(), 4);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridScrollBar, TheWheelMovesARecordPerNotch) {
  GridWindow w(20);
  const QPoint at = w.CellCenter(1, 1);
  QWheelEvent down(at, w.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.grid->viewport(), &down);
  EXPECT_EQ(w.Id(), "3");
  // Over the bar too: records move, and the thumb does not wander off on its own.
  QScrollBar* bar = w.grid->verticalScrollBar();
  const QPoint onBar = bar->rect().center();
  QWheelEvent overBar(onBar, bar->mapToGlobal(onBar), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
  QApplication::sendEvent(bar, &overBar);
  EXPECT_EQ(w.Id(), "5");
  EXPECT_EQ(bar->value(), 5);
  EXPECT_EQ(bar->sliderPosition(), 5);
}

}  // namespace
