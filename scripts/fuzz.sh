#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given seconds
# (default 20) on its seed corpus in tests/fuzz/corpus/. New inputs go to build-fuzz/corpus/,
# a failing input to build-fuzz/crash-*. The program is built there too, so that clang's warnings
# are checked on every library (as errors unless ALMAZI_WERROR=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DALMAZI_FUZZ=ON -DBUILD_TESTING=OFF -DALMAZI_BUILD_BENCHMARKS=OFF -DALMAZI_WERROR="${ALMAZI_WERROR:-ON}" >/dev/null
targets=(fuzz_alias_config fuzz_field_text fuzz_declared_type)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}" almazi
for t in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/${t#fuzz_}
  mkdir -p "build-fuzz/corpus/$t"
  echo "-- $t for ${seconds} s"
  "build-fuzz/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "build-fuzz/corpus/$t" "$seeds" 2>"build-fuzz/$t.log" ||
    { tail -n 60 "build-fuzz/$t.log"; echo "$t failed: the input is in build-fuzz/" >&2; exit 1; }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "build-fuzz/$t.log" || true
done
