#!/usr/bin/env bash
# Runs every test on a fresh machine: set-up and Release build (bootstrap),
# a check that the bootstrap installs every Debian package the build uses,
# all CTest tests of the Release build (unit and slow), the fast unit tests
# again under AddressSanitizer + UndefinedBehaviorSanitizer, and the Python
# tests against the Release build of the extension module.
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

if [ -d "$root/tests/python" ]; then
  echo "== Python tests"
  PYTHONPATH="$root/build/release/lumra_mining" /usr/bin/python3 -m pytest -q "$root/tests/python"
fi
