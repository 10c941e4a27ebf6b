// The server driver's open and moves at 1,000 and 1,000,000 rows, on the test server that
// scripts/test.sh starts (ALMAZI_PG_*); skipped without one. Target: the moves at 1,000,000 rows
// cost at most twice what they cost at 1,000.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_tables.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/table.h"

namespace {

// Records the data link holds in the open, Last and page benchmarks, and the step MoveBy takes in
// the page benchmark.
constexpr int kPage = 25;

// Builds the chain table, source and link, setting the link's buffer count and attaching it before
// the table opens, so the open already serves a link of `held` records.
struct ServerTable {
  ServerTable(const std::string& alias, int held) {
    table.SetDatabaseName(alias);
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

// The open table, or nothing (the benchmark skipped) without a server.
std::unique_ptr<ServerTable> Open(benchmark::State& state, int held) {
  // An empty alias stands for no server: the benchmark is skipped and null returned, so each loop
  // below breaks on its first pass.
  const std::string alias = bench::ServerAliasFor(state.range(0));
  if (alias.empty()) {
    state.SkipWithError("no test server (ALMAZI_PG_HOST)");
    return nullptr;
  }
  return std::make_unique<ServerTable>(alias, held);
}

void BM_ServerOpen(benchmark::State& state) {
  auto t = Open(state, kPage);
  for (auto _ : state) {
    if (!t) {
      break;
    }
    t->table.Close();
    t->table.Open();
  }
}

void BM_ServerNext(benchmark::State& state) {
  // A link holding one record, so each Next or Prior moves through the server with no page held.
  auto t = Open(state, 1);
  for (auto _ : state) {
    if (!t) {
      break;
    }
    t->table.Next();
    if (t->table.Eof()) {
      t->table.First();
    }
  }
}

void BM_ServerPrior(benchmark::State& state) {
  auto t = Open(state, 1);
  if (t) {
    // Starts at the end so that Prior always has records to step back over.
    t->table.Last();
  }
  for (auto _ : state) {
    if (!t) {
      break;
    }
    t->table.Prior();
    if (t->table.Bof()) {
      t->table.Last();
    }
  }
}

void BM_ServerLast(benchmark::State& state) {
  auto t = Open(state, kPage);
  for (auto _ : state) {
    if (!t) {
      break;
    }
    t->table.Last();
  }
}

void BM_ServerMoveByPage(benchmark::State& state) {
  auto t = Open(state, kPage);
  for (auto _ : state) {
    if (!t) {
      break;
    }
    // A return below kPage is taken as the end of the table, and the walk starts again from the
    // first record.
    if (t->table.MoveBy(kPage) < kPage) {
      t->table.First();
    }
  }
}

void ServerSizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(1000000); }

}  // namespace

BENCHMARK(BM_ServerOpen)->Apply(ServerSizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerNext)->Apply(ServerSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerPrior)->Apply(ServerSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerLast)->Apply(ServerSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerMoveByPage)->Apply(ServerSizes)->Unit(benchmark::kMicrosecond);
