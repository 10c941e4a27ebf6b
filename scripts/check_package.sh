#!/usr/bin/env bash
# Builds the Debian package from a build folder (default build/) into its package/ and checks it
# with lintian: any error or warning fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$PWD/package" >/dev/null)
deb=$(echo "$build"/package/*.deb)
lintian --fail-on error,warning --info "$deb"
echo "lintian: $deb passes"
