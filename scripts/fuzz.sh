#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in a clang tree (build/fuzz, with
# AddressSanitizer and UndefinedBehaviorSanitizer), writes their seed corpora
# from objects the project makes (fuzz/make_seeds.cpp) and runs every target
# for a bounded time, one after the other.
#
#   scripts/fuzz.sh [seconds per target, default 300] [target ...]
#
# scripts/test.sh runs it briefly; run it longer on demand. Inputs that find
# new coverage accumulate in build/fuzz/corpus/<target>; a failing input is
# saved as build/fuzz/artifacts/<target>-crash-* (or leak-*, oom-*, timeout-*).
#
# A run fails on a crash, an uncaught exception, a sanitizer report, a leak,
# an input slower than 30 s, a single allocation above 512 MB
# (-malloc_limit_mb) or a resident size above 2 GB (-rss_limit_mb). Inputs are
# at most 64 KiB: the seeds (about 25 KiB) fit with room to grow, and plain
# proofs have no size limit of their own (a node bounds what it reads).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
shift || true
all_targets=(fuzz_plain_proof fuzz_plain_proof_base64 fuzz_records fuzz_merkle_proof fuzz_compact_proof
  fuzz_zk_statement)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${all_targets[@]}")

tree="$root/build/fuzz"
cmake -S "$root/fuzz" -B "$tree" -G Ninja \
  -DCMAKE_C_COMPILER="${LUMRA_FUZZ_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${LUMRA_FUZZ_CXX:-clang++-16}" >/dev/null
cmake --build "$tree" --target make_seeds "${targets[@]}"

rm -rf "$tree/seeds"
# No leak check for the generator: the provers free their large buffers in
# pool tasks, which may still be queued when it exits.
ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" "$tree/make_seeds" "$tree/seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

failed=()
for target in "${targets[@]}"; do
  corpus="$tree/corpus/$target"
  mkdir -p "$corpus" "$tree/artifacts"
  echo "== fuzz: $target for ${seconds}s"
  if ! "$tree/$target" "$corpus" "$tree/seeds/$target" \
      -max_total_time="$seconds" -timeout=30 -max_len=65536 \
      -malloc_limit_mb=512 -rss_limit_mb=2048 \
      -artifact_prefix="$tree/artifacts/$target-" -print_final_stats=1 2>"$tree/$target.log"; then
    tail -n 60 "$tree/$target.log"
    failed+=("$target")
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$tree/$target.log" | tr '\n' ' '
    echo
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $tree)" >&2
  exit 1
fi
