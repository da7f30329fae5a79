#!/usr/bin/env bash
# Runs every test on a fresh machine, in stages:
#   set-up (the Debian packages), the Release build, a check that the
#   bootstrap installs every Debian package the build uses, all CTest tests of
#   the Release build (unit and slow), the sanitizer tree's build (clang 16,
#   AddressSanitizer + UndefinedBehaviorSanitizer + libFuzzer coverage) and
#   its unit tests, the Python tests against the Release build of the
#   extension module and against its sanitizer build, the fuzz targets' build
#   in the sanitizer tree, a short run of every fuzz target (scripts/fuzz.sh),
#   and a comparison of the recursion circuits built by GCC and by clang.
#
# The package check, the sanitizer tree's configure and jemalloc's build (all
# mostly serial) run beside the Release build. After the Release build the
# stages run in lanes side by side, since several stages leave cores idle
# (link and test tails, the single-threaded circuit building of the Python
# tests, the sanitizer tests' longest entry):
#   Release lane (in the foreground): Python tests (Release), Release tests;
#   sanitizer lane: sanitizer build, then the sanitizer tests beside a lane
#     of the fuzz build and the Python tests (sanitizers), then the fuzz runs
#     with the circuit comparison beside them at the lowest priority.
# A background lane's output goes to a log under build/lanes/, printed when
# the lane has finished.
# It ends by printing each stage's wall time, also when a stage fails, and the
# run's total wall time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
asan="$root/build/asan"
lanes="$root/build/lanes"
stage_file="$lanes/stage_times.tsv"

mkdir -p "$lanes"
: >"$stage_file"
lane_pids=()

# kill_tree <pid>: stops a lane with everything it started.
kill_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do kill_tree "$child"; done
  kill -TERM "$1" 2>/dev/null || true
}

report() {
  local status=$?
  local pid
  for pid in "${lane_pids[@]}"; do kill_tree "$pid"; done
  echo
  echo "== Stage times (nproc $jobs; stages of different lanes overlap)"
  local seconds lane name
  while IFS=$'\t' read -r seconds lane name; do
    printf '%6d s  %-16s %s\n' "$seconds" "$lane" "$name"
  done <"$stage_file"
  printf '%6d s  total (wall)\n' "$SECONDS"
  exit "$status"
}
trap report EXIT

# stage <lane> <name> <command...>: runs one stage and records its wall time
# (with "(failed)" when it fails). The command runs as a job of its own so
# that `set -e` stays in force inside it.
stage() {
  local lane="$1" name="$2"
  shift 2
  echo "== $name"
  local started=$SECONDS status=0
  "$@" &
  wait $! || status=$?
  local suffix=""
  [ "$status" -eq 0 ] || suffix=" (failed)"
  printf '%d\t%s\t%s\n' $((SECONDS - started)) "$lane" "$name$suffix" >>"$stage_file"
  return "$status"
}

# start_lane <name> <function>: runs a lane in the background, output to its log.
start_lane() {
  echo "== $1 lane (in the background, log $lanes/$1.log)"
  "$2" >"$lanes/$1.log" 2>&1 &
  lane_pids+=($!)
}

# finish_lane <name> <pid>: waits for a lane and prints its log.
finish_lane() {
  local status=0
  wait "$2" || status=$?
  echo "== $1 lane (its output)"
  cat "$lanes/$1.log"
  return "$status"
}

release_tests() {
  ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
}

sanitizer_build() {
  cmake --build "$asan"
}

sanitizer_tests() {
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$asan" --output-on-failure -j "$jobs" -L unit
}

python_tests_release() {
  PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 -m pytest -q "$root/tests/python"
}

# The interpreter is not instrumented, so clang's sanitizer runtime (which
# carries UndefinedBehaviorSanitizer's handlers too) is preloaded. Leak
# detection is off: CPython keeps much of its memory until exit by design,
# which LeakSanitizer would report; the C++ unit tests and the fuzz targets
# check for leaks.
python_tests_sanitizers() {
  LD_PRELOAD="$(clang-16 -print-file-name=libclang_rt.asan-x86_64.so)" \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  PYTHONPATH="$asan/lumra_mining" \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/tests/python"
}

# The recursion circuits are rebuilt from their builder calls by every node,
# so their verifier data must not depend on the compiler that built the node
# (GCC evaluates call arguments right to left, clang left to right): the GCC
# Release build and the clang sanitizer build must print the same caps and
# digests.
# The two programs run side by side, beside the fuzz runs at the lowest
# priority: they take the cores that the fuzz targets (one core each) leave,
# not the targets' own.
circuit_comparison() {
  nice -n 19 "$root/build/release/holvex/tools/circuit_digests" >"$asan/circuit_digests.gcc.txt" &
  local gcc=$!
  ASAN_OPTIONS=detect_leaks=0 nice -n 19 "$asan/holvex/tools/circuit_digests" >"$asan/circuit_digests.clang.txt"
  wait "$gcc"
  diff -u "$asan/circuit_digests.gcc.txt" "$asan/circuit_digests.clang.txt"
}

fuzz_build() {
  cmake --build "$asan" --target fuzzers
}

# The sanitizer tests are bound by their longest entry (the recursion chain),
# which leaves cores for the checks lane beside them. The fuzz runs come after
# both, so that each target has a core for its whole run.
sanitizer_checks_lane() {
  local status=0
  stage sanitizer-checks "fuzz build" fuzz_build || status=$?
  stage sanitizer-checks "Python tests (sanitizers)" python_tests_sanitizers || status=$?
  return "$status"
}

# A failing stage lets the lane it started finish, so that its stage times
# are printed.
sanitizer_lane() {
  stage sanitizer "sanitizer build" sanitizer_build
  start_lane sanitizer-checks sanitizer_checks_lane
  local checks=${lane_pids[-1]}
  local status=0
  stage sanitizer "sanitizer tests" sanitizer_tests || status=$?
  finish_lane sanitizer-checks "$checks" || status=$?
  stage sanitizer "circuits: GCC and clang agree" circuit_comparison &
  local circuits=$!
  stage sanitizer "fuzz runs" "$root/scripts/fuzz.sh" 30 || status=$?
  wait "$circuits" || status=$?
  return "$status"
}

# The package check, the sanitizer tree's configure and jemalloc's build
# start together with the Release tree's configure. All four are mostly serial
# (CMake configures, jemalloc's configure script), so side by side they use
# cores that one of them alone would leave idle. The Release build's own
# jemalloc step then waits for this one and finds the library built. A failed
# package check fails the run at its end, after the other stages.
configure_lane() {
  local status=0 pids=()
  stage configure "package check" /usr/bin/python3 "$root/scripts/check_packages.py" "$root/build/pkgcheck" &
  pids+=($!)
  stage configure "sanitizer configure" "$root/scripts/configure_sanitizer_tree.sh" "$asan" &
  pids+=($!)
  stage configure "jemalloc build" "$root/scripts/build_jemalloc.sh" "$root/build/cache/jemalloc" &
  pids+=($!)
  local pid
  for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
  return "$status"
}

stage release "set-up" "$root/scripts/install_packages.sh"
start_lane configure configure_lane
configure_pid=${lane_pids[-1]}
stage release "Release build" "$root/scripts/build_release.sh"
configure_status=0
finish_lane configure "$configure_pid" || configure_status=$?
start_lane sanitizer sanitizer_lane
sanitizer_pid=${lane_pids[-1]}
stage release "Python tests (Release)" python_tests_release
stage release "Release tests" release_tests
finish_lane sanitizer "$sanitizer_pid"
exit "$configure_status"
