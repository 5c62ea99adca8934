#!/bin/sh
# Configures and builds the two build trees, build/i386 (the shipped module)
# and build/x86_64, from this source tree (the presets i386 and x86_64 of
# CMakePresets.json name the same trees). Extra arguments go to cmake's
# configure step of both trees. JOBS sets the parallel jobs (default: the
# number of processors).
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build/i386 -j "$jobs"
cmake -S . -B build/x86_64 -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build/x86_64 -j "$jobs"
