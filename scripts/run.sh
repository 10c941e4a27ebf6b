#!/usr/bin/env bash
# Sets up, builds and starts almazi on its sample table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/bin/almazi
