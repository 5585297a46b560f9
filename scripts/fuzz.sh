#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (own build tree, build-fuzz/) and runs each for a
# bounded time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link" -DCMAKE_C_FLAGS="-fsanitize=address,fuzzer-no-link" \
  -DVELMOR_FUZZ=ON -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF >/dev/null
targets=$(find fuzz -name '*_fuzz.cpp' -printf 'fuzz_%f\n' | sed 's/_fuzz\.cpp$//' | sort)
cmake --build build-fuzz -j2 --target $targets
status=0
for t in $targets; do
  corpus="build-fuzz/corpus/$t"
  mkdir -p "$corpus"
  # A target's committed seeds (fuzz/corpus/<name>/) are read, never written to; its dictionary
  # (fuzz/<name>.dict) gives the mutations the words of its format.
  seeds="fuzz/corpus/${t#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  dict="fuzz/${t#fuzz_}.dict"
  [ -f "$dict" ] && dict="-dict=$dict" || dict=""
  echo "== $t for ${seconds}s"
  if ! ./build-fuzz/bin/"$t" -max_total_time="$seconds" -print_final_stats=1 $dict "$corpus" $seeds \
      > "build-fuzz/$t.log" 2>&1; then
    echo "!! $t found a problem: see build-fuzz/$t.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "build-fuzz/$t.log" || true
  fi
done
exit $status
