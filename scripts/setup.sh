#!/usr/bin/env bash
# Installs the Debian 12 packages that one level of work needs, from scripts/packages.sh:
#   bash scripts/setup.sh run    building and running the program
#   bash scripts/setup.sh test   that and the tests (the default)
# As root it installs what is missing with apt-get; as another user it prints the
# `sudo apt-get install ...` line to run first and exits 2.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

level=${1:-test}
case $level in
  run) wanted=("${RUN_PACKAGES[@]}") ;;
  test) wanted=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  # npm: a Node.js installed otherwise (its own npm with it) conflicts with Debian's npm package.
  [[ $p == npm ]] && command -v npm >/dev/null && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 2
fi
