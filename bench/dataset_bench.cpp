// Costs of the dataset's operations from 1,000 to 1,000,000 rows, against SQLite's own floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

#include "bench_tables.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/table.h"

namespace {

// A table with a client that wants a grid page of records held.
struct OpenTable {
  explicit OpenTable(std::int64_t rows, int held = 1) {
    table.SetDatabaseName(bench::AliasFor(rows));
    table.SetTableName("Almazi.db");
    source.SetDataSet(&table);
    link.SetBufferCount(held);
    link.SetDataSource(&source);
    table.Open();
  }
  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  core::TDataLink link;
};

constexpr int kPage = 25;

void BM_Open(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  for (auto _ : state) {
    t.table.Close();
    t.table.Open();
  }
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
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::int64_t> number(1, state.range(0));
  for (auto _ : state) {
    t.table.SetRecNo(number(random));
  }
  bench::ReportMemory(state);
}

void BM_EditPost(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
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

void BM_Refresh(benchmark::State& state) {
  OpenTable t(state.range(0), kPage);
  t.table.SetRecNo(state.range(0) / 2);
  for (auto _ : state) {
    t.table.Refresh();
  }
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

BENCHMARK(BM_Open)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_First)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Last)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Next)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prior)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveByPage)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GotoRecNo)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditPost)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refresh)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSeekNext)->Apply(bench::TableSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawCount)->Apply(bench::TableSizes)->Unit(benchmark::kMillisecond);

}  // namespace
