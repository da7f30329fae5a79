#!/usr/bin/env bash
# Runs every test on a fresh machine: set-up and Release build (bootstrap),
# a check that the bootstrap installs every Debian package the build uses,
# all CTest tests of the Release build (unit and slow), the fast unit tests
# again under AddressSanitizer + UndefinedBehaviorSanitizer, the Python tests
# against the Release build of the extension module and against its sanitizer
# build, and a short run of every fuzz target (scripts/fuzz.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/bootstrap.sh"

echo "== Set-up: every Debian package the build uses is in the bootstrap list"
/usr/bin/python3 "$root/scripts/check_packages.py" "$root/build/pkgcheck"

echo "== Release: all tests"
ctest --test-dir "$root/build/release" --output-on-failure -j "$jobs"

echo "== Sanitizers: unit tests"
cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMRA_SANITIZE=ON -DLUMRA_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/asan"
UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build/asan" --output-on-failure -j "$jobs" -L unit

echo "== Python tests"
PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 -m pytest -q "$root/tests/python"

# The interpreter is not instrumented, so the runtimes of GCC's sanitizers are
# preloaded. Leak detection is off: CPython keeps much of its memory until
# exit by design, which LeakSanitizer would report; the C++ unit tests and the
# fuzz targets check for leaks.
echo "== Sanitizers: Python tests"
LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libubsan.so)" \
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
PYTHONPATH="$root/build/asan/lumra_mining" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root/tests/python"

echo "== Fuzz targets"
"$root/scripts/fuzz.sh" 30
