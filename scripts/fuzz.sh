#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in the clang sanitizer tree
# (build/asan: AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage instrumentation, the same tree that runs the sanitizer unit tests),
# writes their seed corpora from objects the project makes
# (fuzz/make_seeds.cpp) and runs every target for a bounded time, as many at
# once as there are cores (each target runs on one thread).
#
#   scripts/fuzz.sh [seconds per target, default 300] [target ...]
#
# scripts/test.sh runs it briefly; run it longer on demand. Inputs that find
# new coverage accumulate in build/asan/fuzz/corpus/<target>; a failing input
# is saved as build/asan/fuzz/artifacts/<target>-crash-* (or leak-*, oom-*,
# timeout-*).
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

tree="$root/build/asan"
"$root/scripts/configure_sanitizer_tree.sh" "$tree"
cmake --build "$tree" --target make_seeds "${targets[@]}"

work="$tree/fuzz"
rm -rf "$work/seeds"
mkdir -p "$work/artifacts"
"$tree/fuzz/make_seeds" "$work/seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_target() {
  local target="$1" corpus="$work/corpus/$1"
  mkdir -p "$corpus"
  local status=0
  "$tree/fuzz/$target" "$corpus" "$work/seeds/$target" \
    -max_total_time="$seconds" -timeout=30 -max_len=65536 \
    -malloc_limit_mb=512 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}

# At most one target per core: each is single-threaded (pool work runs on the
# calling thread), so running them side by side costs no target any time.
slots="$(nproc)"
rm -f "$work"/*.status
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
  echo "== fuzz: $target for ${seconds}s"
  run_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status" 2>/dev/null)" = 0 ]; then
    echo "$target: $(grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)" "$work/$target.log" | tr '\n' ' ')"
  else
    tail -n 60 "$work/$target.log"
    failed+=("$target")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (logs in $work)" >&2
  exit 1
fi
