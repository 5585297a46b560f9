#!/usr/bin/env bash
# Builds the tests with the undefined-behaviour sanitizer (own build tree, build-ubsan/) and runs
# them; any report ends its test with a failure. Usage: scripts/ubsan.sh [CTEST_ARGS...]
# (e.g. scripts/ubsan.sh -R 'loudness|naming' to run a part).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
flags="-fsanitize=undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-ubsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=undefined" -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-ubsan -j2
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-ubsan --output-on-failure -j2 --timeout 600 "$@"
