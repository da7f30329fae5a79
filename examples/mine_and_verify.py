#!/usr/bin/env python3
"""Mines a small block through the lumra_mining module, writes its plain proof
as base64 text, reads the text back and verifies it, for certificate versions
1, 2 and 3. Prints a short report; exits non-zero if anything does not verify.

Run with the module on the path, for example
    PYTHONPATH=build/release/lumra_mining /usr/bin/python3 examples/mine_and_verify.py
"""
import sys
import tempfile
import time
from pathlib import Path

import lumra_mining as lm

# The smallest job the statement checks admit: common dimension 2048 with
# noise rank 128, and a hash tile of 8 rows by 4 columns covering the whole
# 8 x 4 product. The header's compact target 0x207fffff is met by every hash,
# so the first attempt wins.
M, N, K, RANK = 8, 4, 2048, 128
EASY_NBITS = 0x207FFFFF


def pattern(length):
    """Consecutive indices 0..length-1."""
    return lm.PeriodicPattern([(1, length), (length, 1), (length, 1)])


def main():
    header = lm.IncompleteBlockHeader(1, bytes(range(32)), bytes(range(32, 64)), int(time.time()), EASY_NBITS)
    config = lm.MiningConfiguration(K, RANK, lm.MMAType.Int7xInt7ToInt32, pattern(8), pattern(4))
    print(f"lumra_mining {lm.__version__}: {M}x{K} times {K}x{N}, rank {RANK}, "
          f"tile {config.hash_tile_h}x{config.hash_tile_w}, nbits {header.nbits:#010x}")

    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for version in (lm.CERT_VERSION_ZK_DENSE, lm.CERT_VERSION_ZK_MOE, lm.CERT_VERSION_ZK_V3):
            started = time.perf_counter()
            proof = lm.mine(M, N, K, header, config, cert_version=version)
            mined = time.perf_counter() - started

            path = Path(folder) / f"plain_proof_v{version}.b64"
            path.write_text(proof.to_base64())
            text = path.read_text()
            back = lm.PlainProof.from_base64(text)

            started = time.perf_counter()
            ok, message = lm.verify_plain_proof_for_cert_version(version, header, back)
            checked = time.perf_counter() - started
            failures += not ok
            print(f"  certificate version {version}: mined in {mined * 1000:.1f} ms, "
                  f"plain proof {len(text)} base64 characters "
                  f"(rows of A {back.a.row_indices}, rows of B^T {back.bt.row_indices}); "
                  f"verified in {checked * 1000:.1f} ms: {ok}, {message!r}")

            # A proof checked against another header must be rejected.
            other = lm.IncompleteBlockHeader.from_bytes(header.to_bytes())
            other.timestamp += 1
            ok_other, reason = lm.verify_plain_proof_for_cert_version(version, other, back)
            failures += ok_other
            print(f"    against another header: {ok_other}, {reason.split(' || ')[0]!r}")

    print("all checks passed" if failures == 0 else f"{failures} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
