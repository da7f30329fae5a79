#!/usr/bin/env python3
"""Mines a small block for certificate version 2 through the lumra_mining
module, proves it with zero knowledge (generate_proof_v2), verifies the proof
and checks that a copy with one flipped proof byte is rejected. The circuits
are built inside the first proof (no warm-up). Prints the proof size and the
times; exits non-zero if anything does not behave.

Run with the module on the path, for example
    PYTHONPATH=build/release/lumra_mining /usr/bin/python3 examples/prove_and_verify.py
"""
import sys
import time

import lumra_mining as lm

# The smallest job the statement checks admit: common dimension 2048 with
# noise rank 128 and a hash tile of 4 rows by 8 columns, in an 8 x 16 product;
# the compact target 0x207fffff is met by every hash.
M, N, K, RANK = 8, 16, 2048, 128
EASY_NBITS = 0x207FFFFF


def pattern(length):
    """Consecutive indices 0..length-1."""
    return lm.PeriodicPattern([(1, length), (length, 1), (length, 1)])


def main():
    header = lm.IncompleteBlockHeader(1, bytes(range(32)), bytes(range(32, 64)), int(time.time()), EASY_NBITS)
    config = lm.MiningConfiguration(K, RANK, lm.MMAType.Int7xInt7ToInt32, pattern(4), pattern(8))
    plain = lm.mine(M, N, K, header, config, cert_version=lm.CERT_VERSION_ZK_MOE)
    print(f"lumra_mining {lm.__version__}: {M}x{K} times {K}x{N}, rank {RANK}, "
          f"tile {config.hash_tile_h}x{config.hash_tile_w}, mined for certificate version 2")

    started = time.perf_counter()
    proof = lm.generate_proof_v2(header, plain)
    proved = time.perf_counter() - started
    print(f"  zero-knowledge proof: {len(proof.proof_data)} proof bytes and {len(proof.public_data)} "
          f"public bytes, proved in {proved:.1f} s (circuits built in the call)")

    started = time.perf_counter()
    ok, message = lm.verify_proof_v2(header, proof)
    checked = time.perf_counter() - started
    print(f"  verified in {checked:.2f} s: {ok}, {message!r}")

    data = bytearray(proof.proof_data)
    data[len(data) // 2] ^= 0x01
    ok_tampered, reason = lm.verify_proof_v2(header, lm.ZKProof(proof.public_data, bytes(data)))
    print(f"  with one proof byte flipped: {ok_tampered}, {reason!r}")

    failures = (not ok) + ok_tampered
    print("all checks passed" if failures == 0 else f"{failures} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
