#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/test_server.sh
trap stop_test_server EXIT
start_test_server
cd build
ctest --output-on-failure --timeout 120 -j"$(nproc)"
