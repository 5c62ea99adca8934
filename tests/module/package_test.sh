#!/bin/sh
# The Debian packages of one build tree, as an integrator receives them: makes
# them with CPack, unpacks them into a scratch root with dpkg -x, and checks
# the installed files: the module in its private directory without SONAME,
# each package's copyright, the examples installed with the tools, and no
# path of the source or build tree in the installed binaries. Then uses the
# installed tools as on a machine without this source tree (from another
# directory, with the source and build trees hidden where a mount namespace
# can be made): the emulator's --version, the installed examples through the
# installed emulator and module, and `check` with every check passing. Last,
# the pkg-config file, a host built against the installed CMake package
# configuration, lintian (when installed) without a tag, pedantic and
# informational ones included, and nothing left
# behind in TMPDIR by what the test ran.
#
# The module's and the tools' packages ask for the glibc baseline and for no
# C++ runtime. When the build tree of the other architecture is given and
# built, its module package is unpacked into the same root, and the installed
# emulator checks that module too (through the emulator beside it).
#
#   package_test.sh BUILD-DIR SOURCE-DIR TRIPLET DEBIAN-ARCH VERSION GLIBC-BASELINE
#                   [OTHER-BUILD-DIR]
set -eu
build=$(cd "$1" && pwd -P)
source=$(cd "$2" && pwd -P)
triplet=$3
arch=$4
version=$5
baseline=$6
other=${7:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ambrel-packages-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
root=$scratch/root
# Everything run from here on keeps its temporary files in the scratch
# directory; what it leaves there is checked at the end.
mkdir "$scratch/tmp"
export TMPDIR="$scratch/tmp"
status=0
fail() {
  echo "FAIL: $1"
  status=1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
packages="ambrel ambrel-dev ambrel-tools ambrel-dbgsym"
for package in $packages; do
  deb=$scratch/packages/${package}_${version}-1_${arch}.deb
  [ -f "$deb" ] || { fail "no package $(basename "$deb")"; continue; }
  dpkg -x "$deb" "$root"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$package is not for $arch"
  [ -s "$root/usr/share/doc/$package/copyright" ] || fail "$package has no copyright file"
  grep -q 'zlib\|ZLIB' "$root/usr/share/doc/$package/copyright" ||
    fail "$package's copyright file lacks TinyXML's notice"
  depends=$(dpkg-deb -f "$deb" Depends)
  case $depends in
    *libstdc++* | *libgcc*) fail "$package depends on a C++ runtime: $depends" ;;
  esac
  case $package in
    ambrel | ambrel-tools)
      echo "$depends" | grep -qF "libc6 (>= $baseline)" ||
        fail "$package does not ask for libc6 (>= $baseline): $depends" ;;
  esac
done
[ "$status" -eq 0 ] || exit 1
echo "packages: $(cd "$scratch/packages" && ls ./*.deb | tr '\n' ' ')"

moduledir=$root/usr/lib/$triplet/ambrel
module=$moduledir/libambrel.so
[ -f "$module" ] || fail "no module at usr/lib/$triplet/ambrel/libambrel.so"
readelf -dW "$module" | grep -q SONAME && fail "the module has a SONAME"
[ -z "$(find "$root" -name 'libambrel.so?*' ! -name '*.debug')" ] || fail "development symlinks"
[ -s "$moduledir/LICENSE" ] && [ -s "$moduledir/LICENSE.TinyXML" ] ||
  fail "no licence notices beside the module"
[ -s "$root/usr/lib/debug/usr/lib/$triplet/ambrel/libambrel.so.debug" ] ||
  fail "no debug file under usr/lib/debug"
"$source/tests/module/check_exports.sh" "$module" >/dev/null || fail "the installed module's exports"
emulator=$root/usr/bin/ambrel-host
manual=$root/usr/share/man/man1/ambrel-host.1.gz
if [ ! -s "$manual" ]; then
  fail "no manual page at usr/share/man/man1/ambrel-host.1.gz"
elif command -v man >/dev/null 2>&1; then
  # As lintian renders it: any warning of groff is a fault of the page.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$manual" 2>&1 >/dev/null) || fail "the manual page does not render"
  [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
fi
examples=$root/usr/share/ambrel/examples
diff -r "$source/examples" "$examples" >/dev/null ||
  fail "usr/share/ambrel/examples differs from the source tree's examples/"
for binary in "$emulator" "$module"; do
  for tree in "$source" "$build"; do
    # A path of the tree: the tree itself, or below it.
    strings -a "$binary" | sed 's|$|/|' | grep -qF "$tree/" && fail "$binary holds the path $tree"
  done
done

# The installed tools as on another machine: run from a directory of their
# own, in a mount namespace whose empty file systems cover the build and
# source trees when one can be made (as root) and the scratch root lies
# outside both; otherwise with the trees merely referenced nowhere (above).
mkdir "$scratch/elsewhere"
hide=no
case "$scratch/" in
  "$source/"* | "$build/"*) ;;
  *) unshare --mount sh -c 'mount -t tmpfs hidden "$0"' "$scratch/elsewhere" 2>/dev/null && hide=yes ;;
esac
installed() {
  if [ "$hide" = yes ]; then
    unshare --mount sh -c 'cd "$0" && mount -t tmpfs hidden "$1" && mount -t tmpfs hidden "$2" &&
      [ ! -e "$2/CMakeLists.txt" ] && shift 2 && exec "$@"' \
      "$scratch/elsewhere" "$build" "$source" "$@"
  else
    (cd "$scratch/elsewhere" && exec "$@")
  fi
}
echo "installed tools run with the source and build trees $([ "$hide" = yes ] && echo hidden ||
  echo "present but unreferenced (no mount namespace)")"

# The installed emulator finds the installed module and examples by itself.
versions=$(installed "$emulator" --version) || fail "ambrel-host --version failed"
echo "$versions"
echo "$versions" | grep -qx "ambrel-host $version (host interface [0-9]*)" ||
  fail "the emulator's version is not $version"
echo "$versions" | grep -qx "module $root/usr/lib/$triplet/ambrel/libambrel.so $version" ||
  fail "the installed module does not register as $version"
if installed "$emulator" --dir "$scratch/store" "$examples"/*.xml >"$scratch/examples.log" 2>&1; then
  cmp -s "$scratch/store/ambrel.xml" "$examples/expected/ambrel.xml" ||
    fail "the examples leave another store than examples/expected/ambrel.xml"
else
  tail -5 "$scratch/examples.log"
  fail "the installed emulator and module refused an example"
fi
if installed "$emulator" check "$module" >"$scratch/check.log" 2>&1; then
  grep -q '^PASS  examples leave expected/ambrel.xml$' "$scratch/check.log" ||
    fail "the installed check did not send the installed examples"
  tail -1 "$scratch/check.log"
else
  grep -v '^PASS' "$scratch/check.log"
  fail "the installed check failed"
fi

# The other architecture's module, checked by this architecture's emulator.
if [ -n "$other" ] && [ -f "$other/CPackConfig.cmake" ]; then
  if cpack -G DEB --config "$other/CPackConfig.cmake" -B "$scratch/other" >"$scratch/other.log" 2>&1; then
    dpkg -x "$(ls "$scratch/other"/ambrel_"$version"-1_*.deb)" "$root"
    othermodule=$(find "$root/usr/lib" -path '*/ambrel/libambrel.so' ! -path "*/$triplet/*")
    if installed "$emulator" check "$othermodule" >"$scratch/other-check.log" 2>&1; then
      grep -q '^PASS  examples leave expected/ambrel.xml$' "$scratch/other-check.log" ||
        fail "the other architecture's check did not send the installed examples"
      grep -q "^the module is built for .*: checked by .*/lib/.*/ambrel/ambrel-host\$" \
        "$scratch/other-check.log" || fail "the other architecture's module was not checked by its emulator"
      head -2 "$scratch/other-check.log"
      tail -1 "$scratch/other-check.log"
    else
      grep -v '^PASS' "$scratch/other-check.log"
      fail "the installed emulator did not check the other architecture's module"
    fi
  else
    cat "$scratch/other.log"
    fail "no packages of the build tree $other"
  fi
else
  echo "no built tree of the other architecture given: its module not checked"
fi

# The interface: pkg-config and a host built with the CMake package.
cflags=$(PKG_CONFIG_PATH=$root/usr/lib/$triplet/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root \
  pkg-config --cflags ambrel) || fail "pkg-config cannot read ambrel.pc"
cflags=$(echo $cflags)
[ "$cflags" = "-I$root/usr/include" ] || fail "pkg-config --cflags ambrel gives '$cflags'"
[ "$(PKG_CONFIG_PATH=$root/usr/lib/$triplet/pkgconfig pkg-config --modversion ambrel)" = "$version" ] ||
  fail "pkg-config --modversion ambrel is not $version"
mkdir "$scratch/host"
cat >"$scratch/host/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(host C)
find_package(ambrel CONFIG REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE ambrel::host_abi ${CMAKE_DL_LIBS})
target_compile_definitions(host PRIVATE MODULE="${AMBREL_MODULE_PATH}")
target_compile_options(host PRIVATE -Wall -Wextra -Werror)
CMAKE
cat >"$scratch/host/host.c" <<'C'
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "ambrel/host_abi.h"
#include "ambrel/store_files.h"
#include "ambrel/store_schema.h"
#include "ambrel/version.h"

#if AMBREL_ABI_VERSION != AMBREL_MODULE_ABI_VERSION
#error "module built for another host interface"
#endif

int main(void) {
  void* module = dlopen(MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) return 1;
  LoadFunction load;
  *(void**)&load = dlsym(module, "Load");
  LoadRequest request;
  LoadReply reply;
  memset(&request, 0, sizeof request);
  memset(&reply, 0, sizeof reply);
  load(&request, &reply);
  printf("host built with %s loaded %s: module id %u, store file %s with root %s\n", AMBREL_VERSION,
         MODULE, reply.moduleId, AMBREL_STORE_FILE, AMBREL_ROOT_ELEMENT);
  return reply.moduleId == AMBREL_MODULE_ID ? 0 : 1;
}
C
set --
[ "$arch" = i386 ] && set -- "-DCMAKE_TOOLCHAIN_FILE=$source/cmake/i386.cmake"
if cmake -S "$scratch/host" -B "$scratch/host/build" -DCMAKE_PREFIX_PATH="$root/usr" "$@" \
    >"$scratch/host.log" 2>&1 && cmake --build "$scratch/host/build" >>"$scratch/host.log" 2>&1; then
  "$scratch/host/build/host" || fail "the host built against the package cannot load the module"
else
  cat "$scratch/host.log"
  fail "no host builds against the installed CMake package"
fi

# lintian leaves scratch files (mldbm-elf-*) in its TMPDIR: one of its own.
if command -v lintian >/dev/null 2>&1; then
  mkdir "$scratch/lintian"
  TMPDIR=$scratch/lintian lintian --info --pedantic --fail-on error,warning,info,pedantic \
    "$scratch/packages"/*.deb >"$scratch/lintian.log" 2>&1 || fail "lintian reports a tag"
  grep -v 'running with root privileges' "$scratch/lintian.log" || true
else
  echo "lintian not installed: not run"
fi

left=$(ls -A "$TMPDIR")
[ -z "$left" ] || fail "left in TMPDIR: $(echo $left)"
exit $status
