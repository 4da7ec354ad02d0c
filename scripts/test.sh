#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
# unit, integration and GUI tests (under Xvfb) in the release build, then
# the core tests again in an AddressSanitizer + UBSan build, then the tests
# of threaded code in a ThreadSanitizer build. Every build replays the fuzz
# corpora (tests/fuzz) as ordinary tests, and every fuzz target is built
# with Clang and libFuzzer and run for a few seconds; the programs are
# built with Clang too. The GUI tests run beside the sanitizer and Clang
# stages (they take one core and mostly wait on windows); their output is
# printed when they end, and the command fails if any of them failed.
set -euo pipefail
cd "$(dirname "$0")/.."
START=$SECONDS
stage() { echo "== $1 (at $((SECONDS - START)) s)"; }

bash scripts/install-deps.sh

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

bash scripts/check-core-no-wx.sh
/usr/bin/python3 scripts/check-floors.py

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$JOBS"

stage "unit and integration tests"
ctest --test-dir build/release -LE gui -j "$JOBS" --timeout 300

stage "GUI tests under Xvfb: started, they run beside the next stages"
GUI_LOG=build/release/gui-tests.log
# A group of its own, so that a failing stage ends the GUI run with it.
setsid bash -c 'exec xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir build/release -L gui -j 1 --timeout 300' >"$GUI_LOG" 2>&1 &
GUI_PID=$!
trap 'kill -TERM -- "-$GUI_PID" 2>/dev/null || true' EXIT

stage "core tests under AddressSanitizer + UBSan"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVIX_SANITIZE=ON -DORVIX_GUI=OFF -DORVIX_BENCH=OFF
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -LE gui -j "$JOBS" --timeout 600

stage "fuzz targets: built with Clang and libFuzzer, each run briefly from its seeds"
# A target that no longer builds, or that fails on its seeds or in a few
# seconds of fuzzing, fails the test command. Everything it writes stays
# in build/fuzz.
FUZZ_START=$SECONDS
# An input is called a hang only after two minutes by the clock: the stage
# runs beside the GUI tests and may run on a busy machine, where a seed
# that decodes in a second of the processor's time takes many more.
JOBS=$JOBS FUZZ_PARALLEL=$JOBS FUZZ_TIMEOUT=120 bash scripts/fuzz.sh all 4
echo "fuzz stage: $((SECONDS - FUZZ_START)) s"

stage "the programs built with Clang"
# The fuzz stage builds the core with Clang; this builds every program,
# its windows included, so code that only GCC takes fails here. Nothing
# runs these programs, so they are built unoptimised, which is quicker.
cmake -S . -B build/clang-programs -G Ninja -DCMAKE_BUILD_TYPE=None -DORVIX_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/clang-programs -j "$JOBS" --target orvix serlok zalp orvix-compile orvix-link-tool \
  orvix-make-samples orvix-master-password orvix-effect-harness

stage "threaded code under ThreadSanitizer"
# Only the tests of code that runs threads: the link (receive ring, comm
# and the link frame over pseudo-terminals, the protocol engine), the effect
# worker and drivers, child processes, pictures decoded on many threads, and
# the network link whose socket two threads take turns reading.
TSAN_TARGETS=(link_tests board_link_tests connection_tests render_tests process_runner_tests platform_tests zalp serlok_core_tests)
TSAN_TESTS='^(ReceiveRing|LinkFrame|PtyComm|PtyLinkFrame|WaitAck|Cancel|ExternalFetch|ExternalPush|EffectWorker|SimulationDriver|PreviewDriver|ProcessTest|RunHiddenTest|SerlokLinkTcp|SerlokLinkSerial|SerlokBoards|LinkLoss|NetworkLink)\.|^NetworkLink/SplitReads\.|^Ways/ProcessWaits\.|^PictureTest\.Concurrent'
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVIX_SANITIZE=thread -DORVIX_GUI=OFF -DORVIX_BENCH=OFF
cmake --build build/tsan -j "$JOBS" --target "${TSAN_TARGETS[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan -R "$TSAN_TESTS" -j "$JOBS" --timeout 600

stage "GUI tests under Xvfb: waiting for them to end"
GUI_RC=0
wait "$GUI_PID" || GUI_RC=$?
trap - EXIT
cat "$GUI_LOG"
if [ "$GUI_RC" -ne 0 ]; then
  echo "GUI tests failed (exit $GUI_RC)"
  exit "$GUI_RC"
fi
stage "every stage passed"
