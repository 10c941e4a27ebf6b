#!/usr/bin/env bash
# Installs what building and running need, builds the program alone into build/ and starts it
# on its sample table; arguments go to the program (`bash scripts/run.sh --help`).
#   BUILD_TYPE  the build type of a new build/ (default RelWithDebInfo)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
# A build/ that scripts/test.sh configured keeps its settings; a new one leaves the test tools out.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DBUILD_TESTING=OFF -DALMAZI_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target almazi
exec build/bin/almazi "$@"
