#pragma once
// Tables of 1,000 to 1,000,000 rows, generated once per run into a temp folder (or once into
// $ALMAZI_BENCH_DIR, kept), each in a folder of its own with an alias BENCH<rows> defined in a
// configuration file of the run's.
#include <cstdint>
#include <filesystem>
#include <string>

namespace benchmark {
class State;
namespace internal {
class Benchmark;
}
}  // namespace benchmark

namespace bench {

// The row counts a benchmark runs over: 1,000, 100,000 and 1,000,000, and 10,000,000 too
// when ALMAZI_BENCH_10M is set.
void TableSizes(benchmark::internal::Benchmark* b);

// Which years the rows get: spread over 1700-2029, or all at most 1850 (the query finds none).
enum class Years { Spread, NoneAfter1850 };

// The alias whose folder holds Almazi.db with that many rows (created on first use).
std::string AliasFor(std::int64_t rows, Years years = Years::Spread);
std::filesystem::path TableFileFor(std::int64_t rows, Years years = Years::Spread);
// The alias of a table almazi with that many rows in a schema of its own on the test server
// (ALMAZI_PG_*, as scripts/test.sh starts it), made on first use; empty without a server.
std::string ServerAliasFor(std::int64_t rows);
// The engine's cache folder for the run ($XDG_CACHE_HOME, set beside the tables).
std::filesystem::path CacheFolder();

// Current and peak resident memory of the process, in MB.
double CurrentRssMb();
double PeakRssMb();
// Adds both, as the counters rss_MB and peak_MB, to a benchmark's result.
void ReportMemory(benchmark::State& state);

}  // namespace bench
