#!/usr/bin/env bash
# Sets up, builds and runs every test: the suite with the crash test on the normal build and
# its Debian package under lintian, the suite again on the checking build (Debug, ASan, UBSan),
# then each fuzz target. Every build treats warnings as errors.
#   ALMAZI_CRASH_SECONDS  how long the crash test kills writers (default 100 s here)
#   ALMAZI_FUZZ_SECONDS   how long each fuzz target runs (default 20 s)
#   ALMAZI_QUICK=1        the normal build's suite and the package's check only
#   ALMAZI_WERROR=OFF     warnings not as errors in the normal and fuzz builds (ON by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
werror=${ALMAZI_WERROR:-ON}
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DBUILD_TESTING=ON \
  -DALMAZI_BUILD_BENCHMARKS=ON -DALMAZI_WERROR="$werror" >/dev/null
cmake --build build -j"$jobs"
source scripts/test_server.sh
trap stop_test_server EXIT
start_test_server

echo "== the suite (build/)"
(cd build && ALMAZI_CRASH_SECONDS=${ALMAZI_CRASH_SECONDS:-100} ctest --output-on-failure --timeout 120 -j"$jobs")

echo "== the Debian package under lintian (build/package/)"
bash scripts/check_package.sh build
[[ ${ALMAZI_QUICK:-0} == 1 ]] && exit 0

echo "== the suite under ASan and UBSan (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DALMAZI_SANITIZE=ON -DALMAZI_WERROR=ON \
  -DALMAZI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-asan
ALMAZI_CRASH_SECONDS=${ALMAZI_CRASH_SECONDS_ASAN:-20} ctest --output-on-failure --timeout 240 -j"$jobs"
cd ..

echo "== fuzz targets (build-fuzz/)"
ALMAZI_WERROR=$werror bash scripts/fuzz.sh "${ALMAZI_FUZZ_SECONDS:-20}"
