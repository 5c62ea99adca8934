#!/bin/sh
# Configures and builds the two build trees, build/i386 (the shipped module)
# and build/x86_64, from this source tree. Extra arguments go to cmake's
# configure step of both trees.
set -eu
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build/i386 -j "$jobs"
cmake -S . -B build/x86_64 -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build/x86_64 -j "$jobs"
