// Costs of the dataset's operations from 1,000 to 1,000,000 rows, against SQLite's own floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "bench_tables.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/query.h"
#include "data/core/table.h"

namespace {

// A table with a client that wants a grid page of records held.
struct OpenTable {
  explicit OpenTable(std::int64_t rows, int held = 1, bench::Years years = bench::Years::Spread) {
    table.SetDatabaseName(bench::AliasFor(rows, years));
    table.SetTableName("Almazi.db");
    source.SetDataSet(&table);
    link.SetBufferCount(held);
    link.SetDataSource(&source);
    table.Open();
  }
  // Runs the background count to its end, as the program's idle time does after the first
  // paint, and lets the table take it up.
  void Count() {
    while (table.DoBackgroundSlice()) {
    }
    table.First();
  }
  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  core::TDataLink link;
};

constexpr int kPage = 25;

// A first open of a file the engine has never counted: nothing is cached.
void BM_OpenUncounted(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  for (auto _ : state) {
    state.PauseTiming();
    t.table.Close();
    std::filesystem::remove_all(bench::CacheFolder());
    state.ResumeTiming();
    t.table.Open();
  }
  state.counters["numbered"] = t.table.IsSequenced() ? 1 : 0;
  bench::ReportMemory(state);
}

// A reopen of a file counted before: the count and the sample come from the engine's cache.
void BM_Reopen(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.Count();
  for (auto _ : state) {
    t.table.Close();
    t.table.Open();
  }
  state.counters["numbered"] = t.table.IsSequenced() ? 1 : 0;
  bench::ReportMemory(state);
}

// The background pass from open to the count, in slices, as the idle time runs it: the total
// of its slices (off the user's time) and the longest slice.
void BM_CountInBackground(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  double longest = 0;
  double slices = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.table.Close();
    std::filesystem::remove_all(bench::CacheFolder());
    t.table.Open();
    state.ResumeTiming();
    for (bool more = true; more;) {
      const auto start = std::chrono::steady_clock::now();
      more = t.table.DoBackgroundSlice();
      longest = std::max(longest,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      ++slices;
    }
  }
  state.counters["slice_max_ms"] = longest;
  state.counters["slices"] = benchmark::Counter(slices, benchmark::Counter::kAvgIterations);
  bench::ReportMemory(state);
}

void BM_First(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  for (auto _ : state) {
    t.table.First();
  }
  bench::ReportMemory(state);
}

void BM_Last(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  for (auto _ : state) {
    t.table.Last();
  }
  bench::ReportMemory(state);
}

void BM_Next(benchmark::State& state) {
  OpenTable t(state.range(0));
  for (auto _ : state) {
    t.table.Next();
    if (t.table.Eof()) {
      t.table.First();
    }
  }
  bench::ReportMemory(state);
}

void BM_Prior(benchmark::State& state) {
  OpenTable t(state.range(0));
  t.table.Last();
  for (auto _ : state) {
    t.table.Prior();
    if (t.table.Bof()) {
      t.table.Last();
    }
  }
  bench::ReportMemory(state);
}

void BM_MoveByPage(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  for (auto _ : state) {
    t.table.MoveBy(kPage);
    if (t.table.Eof()) {
      t.table.First();
    }
  }
  bench::ReportMemory(state);
}

void BM_GotoRecNo(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.Count();
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::int64_t> number(1, state.range(0));
  for (auto _ : state) {
    t.table.SetRecNo(number(random));
  }
  bench::ReportMemory(state);
}

void BM_EditPost(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.Count();
  t.table.SetRecNo(state.range(0) / 2);
  core::TField* carats = t.table.FieldByName("CARATS");
  double v = 1;
  for (auto _ : state) {
    t.table.Edit();
    carats->SetValue(engine::Value{v += 1});
    t.table.Post();
  }
  bench::ReportMemory(state);
}

// Refresh of a file nobody changed: the count stands.
void BM_Refresh(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.Count();
  t.table.SetRecNo(state.range(0) / 2);
  for (auto _ : state) {
    t.table.Refresh();
  }
  state.counters["numbered"] = t.table.IsSequenced() ? 1 : 0;
  bench::ReportMemory(state);
}

// Refresh after another program wrote to the file: the refresh itself, the count following
// in the background (not timed here; see BM_CountInBackground).
void BM_RefreshChanged(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.Count();
  t.table.SetRecNo(state.range(0) / 2);
  sqlite3* other = nullptr;
  sqlite3_open_v2(bench::TableFileFor(state.range(0)).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(other, 2000);
  double v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string sql = "UPDATE ALMAZI SET CARATS = " + std::to_string(v += 1) + " WHERE ID = 1";
    sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr);
    state.ResumeTiming();
    t.table.Refresh();
  }
  sqlite3_close(other);
  bench::ReportMemory(state);
}

// The query's re-run after our own post on a table where no record has YEAR_1 > 1850 (the post
// itself is not timed; see BM_EditPost): told from the record posted, without a scan.
void BM_QueryRerunNoMatchOwnPost(benchmark::State& state) {
  OpenTable t(state.range(0), kPage, bench::Years::NoneAfter1850);
  t.Count();
  t.table.SetRecNo(state.range(0) / 2);
  core::TQuery query("Query1");
  query.SetDatabaseName(t.table.DatabaseName());
  query.SetSQL("Select * from ALMAZI where YEAR_1>1850");
  query.Open();
  core::TField* carats = t.table.FieldByName("CARATS");
  double v = 1;
  const std::uint64_t runsBefore = query.StatementRuns();
  for (auto _ : state) {
    state.PauseTiming();
    t.table.Edit();
    carats->SetValue(engine::Value{v += 1});
    t.table.Post();
    state.ResumeTiming();
    query.Close();
    query.Open();
  }
  state.counters["empty"] = query.IsEmpty() ? 1 : 0;
  state.counters["sqlite_runs_per_rerun"] =
      static_cast<double>(query.StatementRuns() - runsBefore) / static_cast<double>(state.iterations());
  bench::ReportMemory(state);
}

// The floor: the same keyset fetch of one record straight through SQLite's C API.
void BM_RawSeekNext(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  bench::AliasFor(rows);
  sqlite3* db = nullptr;
  sqlite3_open_v2(bench::TableFileFor(rows).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v3(db,
                     "SELECT \"ID\",\"NAME\",\"CARATS\",\"YEAR_1\",\"ORIGIN\",\"COLOUR\",\"VALUE_USD\",\"RECORDED\","
                     "\"ON_DISPLAY\",\"NOTES\" FROM \"ALMAZI\" WHERE \"ID\" > ? ORDER BY \"ID\" LIMIT 1",
                     -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
  std::int64_t key = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(st, 1, key);
    if (sqlite3_step(st) == SQLITE_ROW) {
      key = sqlite3_column_int64(st, 0);
      std::string name(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      benchmark::DoNotOptimize(name);
      for (int c = 2; c < 10; ++c) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
      }
    } else {
      key = 0;
    }
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  bench::ReportMemory(state);
}

void BM_RawCount(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  bench::AliasFor(rows);
  sqlite3* db = nullptr;
  sqlite3_open_v2(bench::TableFileFor(rows).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM \"ALMAZI\"", -1, &st, nullptr);
  for (auto _ : state) {
    sqlite3_step(st);
    benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  bench::ReportMemory(state);
}

BENCHMARK(BM_OpenUncounted)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reopen)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountInBackground)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_First)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Last)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Next)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prior)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveByPage)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoRecNo)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPost)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshChanged)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRerunNoMatchOwnPost)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RawSeekNext)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCount)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);

}  // namespace
