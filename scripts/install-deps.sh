#!/bin/sh
# Installs what the build and the tests need from Debian's packages, for both
# architectures (the package test needs dpkg-dev, file, pkgconf and lintian,
# the run on Debian 11 debootstrap).
# Then fetches the fixed XML corpus the tests read (scripts/fetch-xml-corpus.sh).
# Does nothing when everything is already there.
set -eu

packages="cmake make g++ g++-multilib libtinyxml-dev:amd64 libtinyxml-dev:i386 \
libgtest-dev:amd64 libgtest-dev:i386 clang libclang-rt-14-dev:amd64 valgrind binutils \
lib32asan8 lib32ubsan1 libc6-dbg:i386 libstdc++6:i386 dpkg-dev file pkgconf lintian \
debootstrap"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exec "$(dirname "$0")/fetch-xml-corpus.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages:$missing (run as root to install them)" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
exec "$(dirname "$0")/fetch-xml-corpus.sh"
