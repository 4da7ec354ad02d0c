#!/usr/bin/env bash
# Builds one fuzz target of tests/fuzz with Clang and libFuzzer and runs it.
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
# TARGET is the file name under tests/fuzz without ".cpp" (e.g. orx).
# New inputs go to build/fuzz/corpus/TARGET (the seed corpus in
# tests/fuzz/corpus/TARGET is only read); crashes to build/fuzz/artifacts/.
# Copy the inputs worth keeping into the seed corpus (after -merge=1).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]" >&2
  ls tests/fuzz/*.cpp | sed 's|tests/fuzz/||; s|\.cpp$||' >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=${2:-300}
shift $(( $# >= 2 ? 2 : 1 ))
if [ ! -f "tests/fuzz/$TARGET.cpp" ]; then
  echo "fuzz: no target tests/fuzz/$TARGET.cpp" >&2
  exit 2
fi

BUILD=build/fuzz
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVIX_FUZZ=ON -DORVIX_GUI=OFF -DORVIX_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "fuzz_$TARGET"

mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$BUILD/bin/fuzz_$TARGET" "$BUILD/corpus/$TARGET" "tests/fuzz/corpus/$TARGET" \
  -max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$TARGET-" "$@"
