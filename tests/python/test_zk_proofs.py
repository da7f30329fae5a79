"""Zero-knowledge proofs end to end at the smallest honest job (k = 2048,
rank 128, a 4 x 8 tile), for proof versions 1, 2 and 3: mine, prove, verify,
route through the certificate-version dispatchers, reject tampered proofs
without poisoning the cache, and warm up so that the real proof builds
nothing. One proof of each version is made once per module: each takes
several GB and tens of seconds."""
import os
import struct
import subprocess
import sys
import threading

import pytest

import lumra_mining as lm
import records
from conftest import slow

pytestmark = slow

EASY = 0x207FFFFF
M, N, K = 8, 16, 2048


def hooks():
    return sys.modules["lumra_mining._testing"]


def small_config():
    return records.config(common_dim=K, rank=128, rows=(1, 4), cols=(1, 8))


def test_example_runs():
    # Before the module's fixture: the example proves in its own process.
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "prove_and_verify.py")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(lm.__file__))
    result = subprocess.run([sys.executable, example], env=env, capture_output=True, text=True, timeout=1200)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.rstrip().endswith("all checks passed")


class Proofs:
    """What the module fixture made: plain and zero-knowledge proofs per version."""


@pytest.fixture(scope="module")
def made():
    p = Proofs()
    p.header = records.header(EASY)
    p.config = small_config()
    lm.clear_circuit_cache_v2()
    lm.clear_v1_circuit_cache()
    lm.warmup_prove_v2(p.config)
    p.size_after_warmup = hooks().cache_size(2)
    p.plain = {v: lm.mine(M, N, K, p.header, p.config, cert_version=v) for v in (1, 2, 3)}
    p.zk = {2: lm.generate_proof_v2(p.header, p.plain[2])}
    p.size_after_proof = hooks().cache_size(2)
    p.zk[3] = lm.generate_proof_for_cert_version(3, p.header, p.plain[3])
    # Version 1 has no mixture-of-experts form: warming up with such a
    # configuration warms the dense circuits of the same shape.
    lm.warmup_prove_v1(records.config(common_dim=K, rank=128, rows=(1, 4), cols=(1, 8), moe=lm.MoEConfig(4, 2)))
    p.v1_size_after_warmup = hooks().cache_size(1)
    p.zk[1] = lm.generate_proof_v1(p.header, p.plain[1])
    p.v1_size_after_proof = hooks().cache_size(1)
    return p


def test_warmup_then_prove_builds_nothing(made):
    # Both circuits, in the prover and the verifier maps.
    assert made.size_after_warmup == 4
    assert made.size_after_proof == made.size_after_warmup
    assert made.v1_size_after_warmup == 4
    assert made.v1_size_after_proof == made.v1_size_after_warmup


def test_each_version_verifies_and_routes_by_certificate_version(made):
    verify = {1: lm.verify_proof_v1, 2: lm.verify_proof_v2, 3: lm.verify_proof_v3}
    for v in (1, 2, 3):
        assert verify[v](made.header, made.zk[v]) == (True, "Verified"), v
        assert lm.verify_proof_for_cert_version(v, made.header, made.zk[v]) == (True, "Verified"), v
    assert len(made.zk[1].public_data) == 164


def test_a_proof_of_one_version_is_rejected_by_the_others(made):
    for proved, checker in [(2, lm.verify_proof_v3), (3, lm.verify_proof_v2), (1, lm.verify_proof_v2),
                            (2, lm.verify_proof_v1)]:
        ok, reason = checker(made.header, made.zk[proved])
        assert not ok and reason.startswith("Rejected: "), (proved, reason)


def test_public_data_carries_the_traces_jackpot_hash(made):
    # The hash the proof carries meets the header's target (any hash does at
    # this target), and is the one the plain verifier recomputes: proving the
    # same plain proof twice gives the same public data.
    again = lm.generate_proof_v2(made.header, made.plain[2])
    assert again.public_data == made.zk[2].public_data
    assert again.proof_data != made.zk[2].proof_data
    assert lm.verify_proof_v2(made.header, again) == (True, "Verified")


def tampered(proof, public=None, proof_data=None):
    return lm.ZKProof(proof.public_data if public is None else public,
                      proof.proof_data if proof_data is None else proof_data)


def flip(data, at):
    data = bytearray(data)
    data[at] ^= 0x01
    return bytes(data)


def with_zeta(proof_data, c0, c1):
    return proof_data[:6] + struct.pack("<QQ", c0, c1) + proof_data[22:]


def with_u32(data, at, value):
    return data[:at] + struct.pack("<I", value) + data[at + 4:]


# Public data: configuration (52 bytes), hashes of A, B^T and the jackpot
# (32 each), then m, n, t_rows, t_cols (u32 each).
AT_M, AT_T_ROWS, AT_T_COLS = 148, 156, 160
# Stage bytes: pow_bits 0..2, then rate_bits 0..2.
AT_RATE_BITS_0 = 3


def test_tampered_proofs_are_rejected_and_poison_nothing(made):
    zk = made.zk[2]
    data = zk.proof_data
    public = zk.public_data
    c0, c1 = struct.unpack("<QQ", data[6:22])
    assert struct.unpack("<I", public[AT_M:AT_M + 4]) == (M,)
    t_rows, t_cols = struct.unpack("<II", public[AT_T_ROWS:AT_T_ROWS + 8])
    other_header = records.header(EASY, timestamp=1_700_000_001)
    # Rate 2 (below 2^15 rows) and 1 are both admissible for the STARK stage.
    other_rate = 1 if data[AT_RATE_BITS_0] == 2 else 2
    cases = [
        ("proof byte flipped", made.header, tampered(zk, proof_data=flip(data, 22 + (len(data) - 22) // 2))),
        ("last proof byte flipped", made.header, tampered(zk, proof_data=flip(data, len(data) - 1))),
        ("proof cut short", made.header, tampered(zk, proof_data=data[:-1])),
        ("byte appended", made.header, tampered(zk, proof_data=data + b"\x00")),
        ("zeta moved", made.header, tampered(zk, proof_data=with_zeta(data, (c0 + 1) % (2**64 - 2**32 + 1), c1))),
        ("zeta in the base field", made.header, tampered(zk, proof_data=with_zeta(data, c0, 0))),
        ("stage bytes out of range", made.header, tampered(zk, proof_data=bytes([18, 18, 22, 9, 3, 7]) + data[6:])),
        ("stage byte 255", made.header, tampered(zk, proof_data=bytes([255]) + data[1:])),
        ("jackpot hash changed", made.header, tampered(zk, public=flip(zk.public_data, 116))),
        ("hash of A changed", made.header, tampered(zk, public=flip(zk.public_data, 52))),
        ("another header", other_header, zk),
        # Bound less directly: 7 rows of A (14 chunks) need the same Merkle
        # depth as 8 (16), so only the public-data commitment binds m; the
        # tile offsets move the 4 x 8 tile to another admissible place; the
        # jackpot hash meets an easier target (0xFFFF * 2^240 against
        # 0x7FFFFF * 2^232) too; another admissible rate changes the STARK
        # stage.
        ("m 8 -> 7", made.header, tampered(zk, public=with_u32(public, AT_M, 7))),
        ("tile rows moved", made.header, tampered(zk, public=with_u32(public, AT_T_ROWS, t_rows ^ 4))),
        ("tile columns moved", made.header, tampered(zk, public=with_u32(public, AT_T_COLS, t_cols ^ 8))),
        ("easier header nbits", records.header(0x2100FFFF), zk),
        ("rate_bits_0 changed", made.header,
         tampered(zk, proof_data=data[:AT_RATE_BITS_0] + bytes([other_rate]) + data[AT_RATE_BITS_0 + 1:])),
    ]
    expected = {
        "proof cut short": "Rejected: deserializing compact Proof failed: IoError",
        "byte appended": "Rejected: deserializing compact Proof failed: IoError",
        "zeta moved": "Rejected: Proof Invalid",
        "zeta in the base field": "Rejected: zeta must lie strictly in the extension field (b component is zero)",
        "stage bytes out of range":
            "Rejected: Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (9, 18)",
        "stage byte 255":
            "Rejected: Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got (2, 255)",
        "another header": "Rejected: Proof Invalid",
        "hash of A changed": "Rejected: Proof Invalid",
        # Each passes the statement checks: only the proof rejects it.
        "m 8 -> 7": "Rejected: Proof Invalid",
        "tile rows moved": "Rejected: Proof Invalid",
        "tile columns moved": "Rejected: Proof Invalid",
        "easier header nbits": "Rejected: Proof Invalid",
        "rate_bits_0 changed": "Rejected: Proof Invalid",
    }
    for what, header, proof in cases:
        ok, reason = lm.verify_proof_v2(header, proof)
        assert not ok, what
        assert reason.startswith("Rejected: "), (what, reason)
        if what in expected:
            assert reason == expected[what], what
    # Admissible sizes that do not fit the statement are decoding errors;
    # the constructor refuses the others.
    for size in (199, 4807):
        with pytest.raises(RuntimeError, match=r"^Deserialize failed: "):
            lm.verify_proof_v2(made.header, tampered(zk, public=zk.public_data + bytes(size - 164)))
    for size in (165, 198, 4808):
        with pytest.raises(ValueError):
            lm.ZKProof(bytes(size), data)
    # Nothing is poisoned and the proof still verifies.
    assert lm.verify_proof_v2(made.header, zk) == (True, "Verified")


def test_tampered_version_1_proofs_are_rejected_and_poison_nothing(made):
    zk = made.zk[1]
    data = zk.proof_data
    c0, c1 = struct.unpack("<QQ", data[6:22])
    cases = [
        ("proof byte flipped", made.header, tampered(zk, proof_data=flip(data, 22 + (len(data) - 22) // 2)), None),
        ("proof cut short", made.header, tampered(zk, proof_data=data[:-1]),
         "Rejected: deserializing compact Proof failed: IoError"),
        ("zeta in the base field", made.header, tampered(zk, proof_data=with_zeta(data, c0, 0)),
         "Rejected: zeta must lie strictly in the extension field (b component is zero)"),
        ("stage bytes out of range", made.header, tampered(zk, proof_data=bytes([18, 18, 22, 3, 3, 7]) + data[6:]),
         None),
        ("jackpot hash changed", made.header, tampered(zk, public=flip(zk.public_data, 116)), None),
        ("another header", records.header(EASY, timestamp=1_700_000_001), zk, "Rejected: Proof Invalid"),
    ]
    for what, header, proof, expected in cases:
        ok, reason = lm.verify_proof_v1(header, proof)
        assert not ok and reason.startswith("Rejected: "), (what, reason)
        if expected is not None:
            assert reason == expected, what
    assert lm.verify_proof_v1(made.header, zk) == (True, "Verified")


def test_cleared_cache_rebuilds_identical_circuits(made):
    # A proof made with the first circuits verifies with rebuilt ones, whose
    # digests and caps enter its public inputs.
    lm.clear_circuit_cache_v2()
    assert hooks().cache_size(2) == 0
    assert lm.verify_proof_v2(made.header, made.zk[2]) == (True, "Verified")
    assert hooks().cache_size(2) == 2  # verifier maps only
    assert hooks().cache_size(1) == 4  # the other cache is untouched


def test_two_threads_proving_and_verifying_serialise(made):
    results = {}

    def prove():
        results["proof"] = lm.generate_proof_v3(made.header, made.plain[3])

    def verify():
        results["verdicts"] = [lm.verify_proof_v2(made.header, made.zk[2]) for _ in range(3)]

    threads = [threading.Thread(target=prove), threading.Thread(target=verify)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=900)
    assert not any(t.is_alive() for t in threads)
    assert results["verdicts"] == [(True, "Verified")] * 3
    assert lm.verify_proof_v3(made.header, results["proof"]) == (True, "Verified")
