#!/bin/bash
# Fetches the SQLite3 Multiple Ciphers amalgamation that the engine is built with: the npm
# package's tarball, checked against the sha256 given, kept in a cache folder outside the source
# tree; only its deps/sqlite3/ (sqlite3.c and its headers) is unpacked, into DEST, with the
# sha256 it was checked against in DEST/sha256.
# Usage: fetch_sqlite3mc.sh PACKAGE@VERSION SHA256 DEST
set -euo pipefail

package=$1 sha=$2 dest=$3
cache=${ALMAZI_DEPS_CACHE:-}
if [ -z "$cache" ]; then
  base=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}}
  cache=${base:-$(dirname "$dest")}/almazi-build
fi
tarball=$cache/${package//[@\/]/-}.tgz

verified() { [ -f "$1" ] && echo "$sha  $1" | sha256sum --check --status; }

if ! verified "$tarball"; then
  command -v npm >/dev/null || { echo "fetch_sqlite3mc: npm is needed to fetch $package" >&2; exit 1; }
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$package" >/dev/null)
  packed=$(find "$work" -maxdepth 1 -name '*.tgz' -print -quit)
  if [ -z "$packed" ] || ! verified "$packed"; then
    echo "fetch_sqlite3mc: the tarball of $package does not have the sha256 $sha" >&2
    exit 1
  fi
  mv "$packed" "$tarball"
fi

rm -rf "$dest.tmp"
mkdir -p "$dest.tmp"
tar -xzmf "$tarball" -C "$dest.tmp" --strip-components=3 \
  package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/deps/sqlite3/sqlite3ext.h
rm -rf "$dest"
echo "$sha" > "$dest.tmp/sha256"
mv "$dest.tmp" "$dest"
