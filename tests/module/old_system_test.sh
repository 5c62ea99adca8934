#!/bin/sh
# The module and the emulator of a build tree on Debian 11 (bullseye, glibc
# 2.31) of the tree's architecture, an older system than the one they are
# built on: makes that system with debootstrap from the Debian registry (kept
# in CACHE, by default /var/cache/ambrel-bullseye-ARCH, for later runs), copies the module, the emulator and the examples in, and in a chroot
# of it runs `ambrel-host check` on the module (every check passes, the
# examples among them) and the examples through the emulator (the store file
# ends as examples/expected/ambrel.xml). Needs root. Where the system cannot
# be made (no registry, no debootstrap) the test says why and fails.
#
#   old_system_test.sh BUILD-DIR SOURCE-DIR DEBIAN-ARCH [CACHE]
# The mirror is the first Debian archive that apt's sources name (else
# deb.debian.org); AMBREL_DEBIAN_MIRROR overrides it.
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
arch=$3
cache=${4:-/var/cache/ambrel-bullseye-$arch}
suite=bullseye

fail() {
  echo "FAIL: $1"
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root for debootstrap and chroot"
command -v debootstrap >/dev/null 2>&1 || fail "debootstrap is not installed (scripts/install-deps.sh)"

# The archive apt uses: a one-line "deb URI suite ..." or a deb822 "URIs:".
mirror=${AMBREL_DEBIAN_MIRROR:-$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
  /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    $1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }
    $1 == "URIs:" { for (i = 2; i <= NF; i++) print $i }' | grep -E '/debian/?$' | head -1)}
mirror=${mirror:-http://deb.debian.org/debian}

# Made once, under a lock (two test runs may start together), in a scratch
# directory renamed into place only when complete.
exec 9>"$cache.lock"
flock 9
if [ ! -e "$cache/.ambrel-complete" ]; then
  echo "making Debian $suite $arch in $cache from $mirror"
  rm -rf "$cache" "$cache.partial"
  if ! debootstrap --arch="$arch" --variant=minbase "$suite" "$cache.partial" "$mirror" \
      >"$cache.log" 2>&1; then
    tail -5 "$cache.log"
    rm -rf "$cache.partial"
    fail "debootstrap could not make Debian $suite from $mirror (log: $cache.log)"
  fi
  mv "$cache.partial" "$cache"
  touch "$cache/.ambrel-complete"
fi
flock -u 9
echo "system: Debian $(cat "$cache/etc/debian_version") $arch, $(chroot "$cache" ldd --version | head -1)"

# The build tree's layout: the module and the examples beside the emulator.
work=$(mktemp -d "$cache/tmp/ambrel-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
inside=${work#"$cache"}
cp "$build/ambrel-host" "$build/libambrel.so" "$work/"
mkdir "$work/examples" "$work/store"
cp -R "$source/examples/." "$work/examples/"
run() {
  chroot "$cache" /bin/sh -c 'cd "$0" && exec "$@"' "$inside" "$@"
}

status=0
run ./ambrel-host --version --module ./libambrel.so || { status=1; echo "FAIL: the emulator does not start"; }
if run ./ambrel-host check ./libambrel.so >"$work/check.log" 2>&1; then
  grep -q '^PASS  examples leave expected/ambrel.xml$' "$work/check.log" ||
    { status=1; echo "FAIL: the check did not send the examples"; }
  tail -1 "$work/check.log"
else
  grep -v '^PASS' "$work/check.log"
  status=1
  echo "FAIL: ambrel-host check failed on Debian $suite"
fi
if chroot "$cache" /bin/sh -c 'cd "$0" && exec ./ambrel-host --dir store examples/*.xml' "$inside" \
    >"$work/examples.log" 2>&1; then
  if cmp "$work/store/ambrel.xml" "$source/examples/expected/ambrel.xml"; then
    echo "examples: the store file is examples/expected/ambrel.xml"
  else
    status=1
    echo "FAIL: the examples leave another store than examples/expected/ambrel.xml"
  fi
else
  tail -5 "$work/examples.log"
  status=1
  echo "FAIL: the emulator and the module refused an example on Debian $suite"
fi
exit $status
