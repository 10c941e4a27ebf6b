// Find and export to CSV over the whole table, each beside the sqlite3 shell running the same
// pass on the same file in the same run (counters sqlite3_ms and ratio), and the grid's
// responsiveness while a search runs. The find looks for the only match, in the last record.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench_tables.h"
#include "data/controls/db_grid.h"
#include "data/controls/find_dialog.h"
#include "data/controls/grid_find.h"
#include "data/core/csv_export.h"
#include "data/core/data_source.h"
#include "data/core/reader_source.h"
#include "data/core/table.h"
#include "data/core/table_find.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The best of three runs of a shell command, in milliseconds; aborts when it fails.
double ShellMs(const std::string& command) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      std::abort();
    }
    best = std::min(best, Ms(Clock::now() - start));
  }
  return best;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string NeedleFor(std::int64_t rows) { return "diamond " + std::to_string(rows); }

struct OpenTable {
  explicit OpenTable(std::int64_t rows) {
    table.SetDatabaseName(bench::AliasFor(rows));
    table.SetTableName("Almazi.db");
    table.Open();
  }
  core::TTable table{"Table1"};
};

void BM_FindLastRecord(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  OpenTable t(rows);
  auto reader = engine::openTableReader(core::ReaderSourceOf(t.table));
  core::TFindOptions options{NeedleFor(rows), engine::MatchPart::AnyPart, false, core::TFindScope::fsCurrentColumn};
  double ours = 1e300;
  for (auto _ : state) {
    const auto start = Clock::now();
    core::TFindSearch search(t.table, t.table.FieldByName("NAME"), options, core::TFindDirection::fdForward, false);
    const core::TFindOutcome outcome = search.Run(*reader);
    ours = std::min(ours, Ms(Clock::now() - start));
    if (outcome.kind != core::TFindOutcome::Found) {
      state.SkipWithError("not found");
    }
  }
  // The same statement in the shell: from the first record, the only match's row, in key order.
  const double shell = ShellMs("sqlite3 " + Quoted(bench::TableFileFor(rows)) +
                               " \"SELECT * FROM ALMAZI WHERE ID > 1 AND instr(lower(NAME), '" + NeedleFor(rows) +
                               "') > 0 ORDER BY ID LIMIT 1\" > /dev/null");
  state.counters["best_ms"] = ours;
  state.counters["sqlite3_ms"] = shell;
  state.counters["ratio"] = ours / shell;
}

// Peak resident memory above the level at the start, sampled while `work` runs.
template <typename F>
double PeakGrowthMb(F&& work) {
  const double before = bench::CurrentRssMb();
  std::atomic<bool> done{false};
  std::atomic<double> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      peak.store(std::max(peak.load(), bench::CurrentRssMb()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  work();
  done.store(true);
  sampler.join();
  return std::max(peak.load(), bench::CurrentRssMb()) - before;
}

void BM_ExportCsv(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  OpenTable t(rows);
  auto reader = engine::openTableReader(core::ReaderSourceOf(t.table));
  const std::filesystem::path out = bench::TableFileFor(rows).parent_path() / "export.csv";
  double ours = 1e300;
  double growth = 0;
  for (auto _ : state) {
    growth = std::max(growth, PeakGrowthMb([&] {
      const auto start = Clock::now();
      core::ExportTableCsv(*reader, out);
      ours = std::min(ours, Ms(Clock::now() - start));
    }));
  }
  const std::filesystem::path shellOut = out.parent_path() / "sqlite3.csv";
  const double shell = ShellMs("sqlite3 -csv -header " + Quoted(bench::TableFileFor(rows)) +
                               " 'SELECT * FROM ALMAZI ORDER BY ID' > " + Quoted(shellOut));
  state.counters["best_ms"] = ours;
  state.counters["sqlite3_ms"] = shell;
  state.counters["ratio"] = ours / shell;
  state.counters["growth_MB"] = growth;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out)) / (1024.0 * 1024.0);
  std::filesystem::remove(out);
  std::filesystem::remove(shellOut);
  bench::ReportMemory(state);
}

// While a search for what is not there runs: how long the first key press in the grid takes
// to be handled, and how long Esc in the dialog takes to stop the search.
void BM_FindResponsiveness(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  core::TTable table("Table1");
  table.SetDatabaseName(bench::AliasFor(rows));
  table.SetTableName("Almazi.db");
  core::TDataSource source("DataSource1");
  source.SetDataSet(&table);
  auto grid = std::make_unique<controls::TDBGrid>();
  grid->resize(1078, 430);
  grid->SetDataSource(&source);
  table.Open();
  grid->show();
  if (!QTest::qWaitForWindowExposed(grid.get())) {
    std::abort();
  }
  double keyMs = 0;
  double escMs = 0;
  double ranMs = 0;
  for (auto _ : state) {
    table.First();
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_F, Qt::ControlModifier);
    controls::TFindDialog* dialog = grid->Finder().Dialog();
    dialog->TextEdit()->setText(QStringLiteral("not in the table"));
    QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
    // Let the search get going, then a key press, posted as the window system would.
    QTest::qWait(100);
    const auto before = table.CurrentKey();
    const auto keyAt = Clock::now();
    QCoreApplication::postEvent(grid.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    while (table.CurrentKey() == before) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    keyMs = std::max(keyMs, Ms(Clock::now() - keyAt));
    QTest::qWait(100);
    const bool running = grid->Finder().Searching();
    const auto escAt = Clock::now();
    QTest::keyClick(dialog, Qt::Key_Escape);
    while (grid->Finder().Searching()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    escMs = std::max(escMs, Ms(Clock::now() - escAt));
    ranMs = running ? 1 : 0;
    QTest::keyClick(dialog, Qt::Key_Escape);
  }
  state.counters["first_key_ms"] = keyMs;
  state.counters["esc_stop_ms"] = escMs;
  state.counters["still_running_at_esc"] = ranMs;
  grid.reset();
}

}  // namespace

BENCHMARK(BM_FindLastRecord)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportCsv)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond)->Iterations(2);
// Only tables whose search outlasts the pauses between the key, the Esc and the start.
BENCHMARK(BM_FindResponsiveness)
    ->Apply([](benchmark::internal::Benchmark* b) {
      b->Arg(1000000);
      if (std::getenv("ALMAZI_BENCH_10M") != nullptr) {
        b->Arg(10000000);
      }
    })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
