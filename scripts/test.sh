#!/usr/bin/env bash
# Runs every test on a fresh machine, in stages:
#   set-up and Release build (bootstrap), a check that the bootstrap installs
#   every Debian package the build uses, all CTest tests of the Release build
#   (unit and slow), the sanitizer tree's build (clang 16, AddressSanitizer +
#   UndefinedBehaviorSanitizer + libFuzzer coverage) and its unit tests, a
#   comparison of the recursion circuits built by GCC and by clang, the
#   Python tests against the Release build of the extension module and against
#   its sanitizer build, the fuzz targets' build in the sanitizer tree and a
#   short run of every fuzz target (scripts/fuzz.sh).
# The sanitizer build runs beside the package check and the Python tests of
# the Release build, whose long single-threaded steps (circuit building) leave
# cores idle; its output is printed when it has finished.
# It ends by printing each stage's wall time, also when a stage fails, and the
# run's total wall time.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
asan="$root/build/asan"

stage_names=()
stage_times=()
current=""
started=0

background_pid=""

report() {
  local status=$?
  [ -n "$current" ] && stage_names+=("$current (failed)") && stage_times+=($((SECONDS - started)))
  if [ -n "$background_pid" ]; then
    pkill -TERM -P "$background_pid" 2>/dev/null || true
    kill "$background_pid" 2>/dev/null || true
    stage_names+=("sanitizer build (stopped)") && stage_times+=($((SECONDS - background_started)))
  fi
  echo
  echo "== Stage times (nproc $jobs)"
  local i
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_times[$i]}" "${stage_names[$i]}"
  done
  printf '%6d s  total (wall)\n' "$SECONDS"
  exit "$status"
}
trap report EXIT

# stage <name> <command...>: runs one stage and records its wall time.
stage() {
  current="$1"
  shift
  echo "== $current"
  started=$SECONDS
  "$@"
  stage_names+=("$current")
  stage_times+=($((SECONDS - started)))
  current=""
}

release_tests() {
  ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"
}

sanitizer_build() {
  "$root/scripts/configure_sanitizer_tree.sh" "$asan"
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
# The two programs run side by side.
circuit_comparison() {
  "$root/build/release/holvex/tools/circuit_digests" >"$asan/circuit_digests.gcc.txt" &
  local gcc=$!
  ASAN_OPTIONS=detect_leaks=0 "$asan/holvex/tools/circuit_digests" >"$asan/circuit_digests.clang.txt"
  wait "$gcc"
  diff -u "$asan/circuit_digests.gcc.txt" "$asan/circuit_digests.clang.txt"
}

# The sanitizer build in the background, its output kept in a log.
background_started=0
sanitizer_log="$root/build/sanitizer_build.log"
start_sanitizer_build() {
  echo "== sanitizer build (in the background, beside the next stages)"
  mkdir -p "$root/build"
  background_started=$SECONDS
  sanitizer_build >"$sanitizer_log" 2>&1 &
  background_pid=$!
}

finish_sanitizer_build() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  echo "== sanitizer build (its output)"
  cat "$sanitizer_log"
  if [ "$status" -eq 0 ]; then
    stage_names+=("sanitizer build (beside the stages above)")
  else
    stage_names+=("sanitizer build (failed)")
  fi
  stage_times+=($((SECONDS - background_started)))
  return "$status"
}

fuzz_build() {
  cmake --build "$asan" --target fuzzers
}

stage "set-up and Release build" "$root/scripts/bootstrap.sh"
start_sanitizer_build
stage "package check" /usr/bin/python3 "$root/scripts/check_packages.py" "$root/build/pkgcheck"
stage "Python tests (Release)" python_tests_release
finish_sanitizer_build
stage "Release tests" release_tests
stage "sanitizer tests" sanitizer_tests
stage "circuits: GCC and clang agree" circuit_comparison
stage "Python tests (sanitizers)" python_tests_sanitizers
stage "fuzz build" fuzz_build
stage "fuzz runs" "$root/scripts/fuzz.sh" 30
