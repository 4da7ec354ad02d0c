#!/usr/bin/env bash
# Builds fuzz targets with Clang and libFuzzer and runs them.
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#   scripts/fuzz.sh all [SECONDS] [libFuzzer options...]   every target in turn
#   scripts/fuzz.sh list                                   the targets
# A target is either tests/fuzz/NAME.cpp (program fuzz_NAME, seed corpus
# tests/fuzz/corpus/NAME) or a DIR/fuzz/NAME.cpp beside the library it
# tries (program NAME, seed corpus DIR/fuzz/corpus), such as movie_fuzz and
# link_text_fuzz. New inputs go to build/fuzz/corpus/NAME (the seed corpus
# is only read); crashes to build/fuzz/artifacts/. Copy the inputs worth
# keeping into the seed corpus (after -merge=1).
# FUZZ_TIMEOUT=S calls an input that runs S seconds (10 unless told) a hang;
# the time is the clock's, so a busy machine needs more.
# FUZZ_PARALLEL=N runs up to N targets at once, each one's output in
# build/fuzz/logs/NAME.log (shown when it fails); JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

# name program seed-corpus, one target a line
targets() {
  local f name
  for f in tests/fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    echo "$name fuzz_$name tests/fuzz/corpus/$name"
  done
  grep -rl --include='*.cpp' 'LLVMFuzzerTestOneInput' orvix serlok zalp platform 2>/dev/null |
    grep '/fuzz/[^/]*\.cpp$' | sort | while read -r f; do
      name=$(basename "$f" .cpp)
      echo "$name $name $(dirname "$f")/corpus"
    done
}

if [ $# -lt 1 ]; then
  echo "usage: $0 TARGET|all|list [SECONDS] [libFuzzer options...]" >&2
  targets | cut -d' ' -f1 >&2
  exit 2
fi
TARGET=$1
if [ "$TARGET" = list ]; then
  targets | cut -d' ' -f1
  exit 0
fi
SECONDS_TO_RUN=${2:-300}
shift $(( $# >= 2 ? 2 : 1 ))

if [ "$TARGET" = all ]; then
  SELECTED=$(targets)
else
  SELECTED=$(targets | awk -v t="$TARGET" '$1 == t')
  if [ -z "$SELECTED" ]; then
    echo "fuzz: no target $TARGET (scripts/fuzz.sh list)" >&2
    exit 2
  fi
fi

BUILD=build/fuzz
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVIX_FUZZ=ON -DORVIX_GUI=OFF -DORVIX_BENCH=OFF >/dev/null
# shellcheck disable=SC2046
cmake --build "$BUILD" -j "$JOBS" --target $(echo "$SELECTED" | cut -d' ' -f2)

mkdir -p "$BUILD/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# fontconfig keeps its configuration for the life of the process; the leak
# check would report it at the end of every run of a target that draws text.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/fuzz-leaks.supp:print_suppressions=0}

run_target() {
  local name=$1 program=$2 seeds=$3
  shift 3
  mkdir -p "$BUILD/corpus/$name"
  "$BUILD/bin/$program" "$BUILD/corpus/$name" "$seeds" \
    -max_total_time="$SECONDS_TO_RUN" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2560 -malloc_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$name-" "$@"
}

failed=()
PARALLEL=${FUZZ_PARALLEL:-1}
if [ "$PARALLEL" -le 1 ]; then
  while read -r name program seeds; do
    echo "== $name" >&2
    if ! run_target "$name" "$program" "$seeds" "$@"; then
      failed+=("$name")
    fi
  done <<< "$SELECTED"
else
  rm -rf "$BUILD/logs"
  mkdir -p "$BUILD/logs"
  while read -r name program seeds; do
    while [ "$(jobs -rp | wc -l)" -ge "$PARALLEL" ]; do wait -n || true; done
    (
      if run_target "$name" "$program" "$seeds" "$@" >"$BUILD/logs/$name.log" 2>&1; then rc=0; else rc=$?; fi
      echo "$rc" >"$BUILD/logs/$name.rc"
    ) &
  done <<< "$SELECTED"
  wait
  while read -r name program seeds; do
    rc=$(cat "$BUILD/logs/$name.rc" 2>/dev/null || echo 1)
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/logs/$name.log" | grep -o '[0-9]*$' || true)
    echo "== $name: exit $rc, ${runs:-?} runs" >&2
    if [ "$rc" != 0 ]; then
      tail -n 60 "$BUILD/logs/$name.log" >&2
      failed+=("$name")
    fi
  done <<< "$SELECTED"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
