#!/bin/sh
# Fetches the fixed XML corpus that scripts/xml-corpus.conf names from the npm
# registry (with npm, installed from Debian's packages when missing) and
# unpacks it into the cache directory, $AMBREL_CACHE_DIR, by default
# ${XDG_CACHE_HOME:-$HOME/.cache}/ambrel. Does nothing when it is there.
#
#   scripts/fetch-xml-corpus.sh           fetch it when missing
#   scripts/fetch-xml-corpus.sh --where   print the directory it unpacks to
set -eu
cd "$(dirname "$0")/.."
. scripts/xml-corpus.conf
cache=${AMBREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ambrel}
target=$cache/$name-$version
case "${1:-}" in
  --where) echo "$target"; exit 0 ;;
  "") ;;
  *) echo "usage: scripts/fetch-xml-corpus.sh [--where]" >&2; exit 2 ;;
esac
[ -f "$target/package.json" ] && exit 0

if ! command -v npm >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fetch-xml-corpus: npm is missing (run as root to install it)" >&2
    exit 1
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
fi
mkdir -p "$cache"
scratch=$(mktemp -d "$cache/.fetch-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
(cd "$scratch" && npm pack --silent --json "$name@$version" >pack.json)
if ! grep -q "\"integrity\": *\"$integrity\"" "$scratch/pack.json"; then
  echo "fetch-xml-corpus: $name@$version is not the package pinned in scripts/xml-corpus.conf" >&2
  exit 1
fi
mkdir "$scratch/unpacked"
tar -xzf "$scratch/$name-$version.tgz" -C "$scratch/unpacked"
rm -rf "$target"
mv "$scratch/unpacked/package" "$target"
echo "fetch-xml-corpus: $name@$version in $target"
