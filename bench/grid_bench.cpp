// The grid on tables of 1,000 to 1,000,000 rows: first paint, key moves, a scroll-bar jump,
// and Next with the query re-run on every move. Offscreen, painting synchronously.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "bench_tables.h"
#include "data/controls/db_grid.h"
#include "data/core/data_source.h"
#include "data/core/query.h"
#include "data/core/table.h"

namespace {

// Counts the paint events a widget receives, to show that every timed move really paints.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }
  std::int64_t paints = 0;
};

struct GridOnTable {
  explicit GridOnTable(std::int64_t rows, bool withQuery = false) {
    table.SetDatabaseName(bench::AliasFor(rows));
    table.SetTableName("Almazi.db");
    grid = std::make_unique<controls::TDBGrid>();
    grid->resize(1078, 430);
    grid->SetDataSource(&source);
    source.SetDataSet(&table);
    if (withQuery) {
      query.SetDatabaseName(table.DatabaseName());
      query.SetSQL("Select * from ALMAZI where YEAR_1>1850");
      query.SetDataSource(&source);
    }
    table.Open();
    if (withQuery) {
      query.Open();
    }
    grid->show();
    if (!QTest::qWaitForWindowExposed(grid.get())) {
      std::abort();
    }
    grid->setFocus();
    Paint();
    grid->viewport()->installEventFilter(&counter);
  }
  void Paint() { grid->viewport()->repaint(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid.get(), key, modifiers);
    Paint();
  }
  // Back to the top before Down would reach the end (where it appends).
  void WrapNearEnd(std::int64_t rows, int margin) {
    if (table.RecNo() + margin >= rows) {
      Key(Qt::Key_Home, Qt::ControlModifier);
    }
  }

  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  core::TQuery query{"Query1"};
  std::unique_ptr<controls::TDBGrid> grid;
  PaintCounter counter;
};

// A grid attached to the open table, shown and painted for the first time.
void BM_GridFirstPaint(benchmark::State& state) {
  GridOnTable t(state.range(0));
  for (auto _ : state) {
    controls::TDBGrid grid;
    grid.resize(1078, 430);
    grid.SetDataSource(&t.source);
    grid.show();
    QApplication::processEvents();  // the expose, and with it the first paint
    grid.viewport()->repaint();
  }
  bench::ReportMemory(state);
}

void BM_GridDown(benchmark::State& state) {
  GridOnTable t(state.range(0));
  for (auto _ : state) {
    t.Key(Qt::Key_Down);
    t.WrapNearEnd(state.range(0), 2);
  }
  state.counters["paints_per_move"] = static_cast<double>(t.counter.paints) / static_cast<double>(state.iterations());
  bench::ReportMemory(state);
}

void BM_GridPageDown(benchmark::State& state) {
  GridOnTable t(state.range(0));
  for (auto _ : state) {
    t.Key(Qt::Key_PageDown);
    t.WrapNearEnd(state.range(0), 2 * t.grid->VisibleRowCount());
  }
  bench::ReportMemory(state);
}

void BM_GridCtrlEnd(benchmark::State& state) {
  GridOnTable t(state.range(0));
  for (auto _ : state) {
    t.Key(Qt::Key_End, Qt::ControlModifier);
  }
  bench::ReportMemory(state);
}

void BM_GridCtrlHome(benchmark::State& state) {
  GridOnTable t(state.range(0));
  for (auto _ : state) {
    t.Key(Qt::Key_Home, Qt::ControlModifier);
  }
  bench::ReportMemory(state);
}

// Releasing the scroll bar's thumb in the middle of the table (alternating by one record so
// that every release moves).
void BM_GridScrollJump(benchmark::State& state) {
  GridOnTable t(state.range(0));
  QScrollBar* bar = t.grid->verticalScrollBar();
  int middle = static_cast<int>(state.range(0) / 2);
  for (auto _ : state) {
    bar->setSliderDown(true);
    bar->setSliderPosition(middle);
    bar->setSliderDown(false);
    t.Paint();
    middle += (middle % 2 == 0) ? 1 : -1;
  }
  bench::ReportMemory(state);
}

// Down in the grid with the query open (1) or closed (0): the query re-runs on every move.
void BM_NextWithQuery(benchmark::State& state) {
  const bool queryOpen = state.range(1) != 0;
  GridOnTable t(state.range(0), true);
  if (!queryOpen) {
    t.query.Close();
  }
  const std::uint64_t runsBefore = t.query.Executions();
  for (auto _ : state) {
    t.Key(Qt::Key_Down);
    t.WrapNearEnd(state.range(0), 2);
  }
  state.counters["query_runs_per_move"] =
      static_cast<double>(t.query.Executions() - runsBefore) / static_cast<double>(state.iterations());
  bench::ReportMemory(state);
}

// Re-running the query on a table where no record has YEAR_1 > 1850: every run reads the whole
// table to find that out.
void BM_QueryRerunNoMatch(benchmark::State& state) {
  core::TQuery query("Query1");
  query.SetDatabaseName(bench::AliasFor(state.range(0), bench::Years::NoneAfter1850));
  query.SetSQL("Select * from ALMAZI where YEAR_1>1850");
  query.Open();
  for (auto _ : state) {
    query.Close();
    query.Open();
  }
  state.counters["empty"] = query.IsEmpty() ? 1 : 0;
  state.counters["sqlite_runs"] = static_cast<double>(query.StatementRuns());
  bench::ReportMemory(state);
}

// The same after another program changed the table (a record that still does not match): the
// statement must run, and reads the whole table.
void BM_QueryRerunNoMatchChanged(benchmark::State& state) {
  core::TQuery query("Query1");
  query.SetDatabaseName(bench::AliasFor(state.range(0), bench::Years::NoneAfter1850));
  query.SetSQL("Select * from ALMAZI where YEAR_1>1850");
  query.Open();
  sqlite3* other = nullptr;
  sqlite3_open_v2(bench::TableFileFor(state.range(0), bench::Years::NoneAfter1850).c_str(), &other,
                  SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(other, 2000);
  double v = 0;
  const std::uint64_t runsBefore = query.StatementRuns();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string sql = "UPDATE ALMAZI SET CARATS = " + std::to_string(v += 1) + " WHERE ID = 1";
    sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr);
    state.ResumeTiming();
    query.Close();
    query.Open();
  }
  sqlite3_close(other);
  state.counters["sqlite_runs_per_rerun"] =
      static_cast<double>(query.StatementRuns() - runsBefore) / static_cast<double>(state.iterations());
  bench::ReportMemory(state);
}

BENCHMARK(BM_QueryRerunNoMatch)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRerunNoMatchChanged)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridFirstPaint)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridDown)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridPageDown)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridCtrlEnd)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridCtrlHome)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridScrollJump)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextWithQuery)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "query"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
