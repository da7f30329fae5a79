#!/usr/bin/env bash
# Configures the sanitizer tree (default build/asan): clang 16 with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage
# instrumentation, no benchmarks. It builds the unit tests, the Python module
# and the fuzz targets (scripts/test.sh, scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:-$root/build/asan}"
cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="${LUMRA_SANITIZE_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${LUMRA_SANITIZE_CXX:-clang++-16}" \
  -DLUMRA_SANITIZE=ON -DLUMRA_BUILD_BENCHMARKS=OFF >/dev/null
