#!/usr/bin/env bash
# Builds and installs verilap the way a package builder does (conda-build
# runs it with PREFIX, CPU_COUNT and the compilers set; Debian-style builds
# add DESTDIR): a release build without the tests, installed under PREFIX.
# Usage: [PREFIX=/usr/local] [DESTDIR=DIR] [BUILD_DIR=DIR] build.sh
# BUILD_DIR (default build-package in the source tree) is kept: a second
# build of the same tree only rebuilds what changed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PREFIX:-/usr/local}
build_dir=${BUILD_DIR:-$source_dir/build-package}
jobs=${CPU_COUNT:-$(nproc 2>/dev/null || echo 2)}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVERILAP_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" ${CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$jobs"
# cmake --install takes DESTDIR from the environment.
cmake --install "$build_dir"
