"""Version-1 plain-proof verification: verify_plain_proof_v1 and certificate
version 1 in the dispatchers."""
import base64

import pytest

import lumra_mining as lm
import records
from conftest import requires

pytestmark = requires("mine", "PlainProof", "verify_plain_proof_v1", "verify_plain_proof_for_cert_version")

VERIFIED = (True, "Mining solution verified successfully")
JACKPOT = (False, "Jackpot condition not satisfied: hash does not meet difficulty target")
# The smallest version-1 shape: rank 64, k = 16 * rank, a 4 x 8 hash tile.
M, N, K = 64, 64, 1024
EASY = 0x207FFFFF
# Target 128 * 256^28 = 2^231 scaled by the work 4 * 8 * 1024 = 2^15: one hash in 2^10 passes.
HARD = 0x1F000080


def job(nbits=EASY):
    return records.header(nbits=nbits), records.config(common_dim=K, rank=64, rows=(1, 4), cols=(1, 8))


def mine(nbits=EASY, **kwargs):
    h, c = job(nbits)
    return lm.mine(M, N, K, h, c, cert_version=1, **kwargs)


def test_a_mined_version_1_job_verifies():
    h, _ = job(HARD)
    proof = mine(HARD)
    assert lm.verify_plain_proof_v1(h, proof) == VERIFIED
    assert lm.verify_plain_proof_for_cert_version(1, h, proof) == VERIFIED
    assert lm.verify_plain_proof_v1(h, lm.PlainProof.from_base64(proof.to_base64())) == VERIFIED


def test_failing_tile_and_the_override():
    h, _ = job(HARD)
    proof = mine(HARD, wrong_jackpot_hash=True)
    assert lm.verify_plain_proof_v1(h, proof) == JACKPOT
    assert lm.verify_plain_proof_v1(h, proof, None) == JACKPOT
    assert lm.verify_plain_proof_v1(h, proof, nbits_override=EASY) == VERIFIED
    assert lm.verify_plain_proof_for_cert_version(1, h, proof, EASY) == VERIFIED
    # The override replaces the header's target: 0 admits no real hash.
    assert lm.verify_plain_proof_v1(records.header(nbits=EASY), mine(), 0) == JACKPOT


def test_argument_conversion():
    h, _ = job()
    proof = mine()
    with pytest.raises(OverflowError):
        lm.verify_plain_proof_v1(h, proof, -1)
    with pytest.raises(OverflowError):
        lm.verify_plain_proof_v1(h, proof, 2 ** 32)
    with pytest.raises(TypeError, match="^argument 'nbits_override': "):
        lm.verify_plain_proof_v1(h, proof, "1")
    with pytest.raises(TypeError, match="^argument 'plain_proof': "):
        lm.verify_plain_proof_v1(h, h)


def test_mixture_of_experts_part_is_ignored_but_ineligible():
    h, _ = job()
    proof = mine()
    moe = lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank, proof.a, proof.bt, records.moe_params())
    assert lm.verify_plain_proof_v1(h, moe) == VERIFIED
    with pytest.raises(ValueError) as info:
        lm.verify_plain_proof_for_cert_version(1, h, moe)
    assert str(info.value) == ("proof requires certificate version >= 2, but the block requires version 1 "
                               "(MoE proofs are only valid at or after the V2 crossover)")


def malformed(proof):
    """Plain proofs that differ from a mined one in a size, a row list or the bytes."""
    def with_sizes(**sizes):
        values = dict(m=proof.m, n=proof.n, k=proof.k, noise_rank=proof.noise_rank)
        values.update(sizes)
        return lm.PlainProof(values["m"], values["n"], values["k"], values["noise_rank"], proof.a, proof.bt, None)

    forms = {
        "rank 0": with_sizes(noise_rank=0),
        "rank 2^16": with_sizes(noise_rank=2 ** 16),
        "rank 3": with_sizes(noise_rank=3),
        "k 0": with_sizes(k=0),
        "k 2^64 - 1": with_sizes(k=2 ** 64 - 1),
        "k beyond 32 bits": with_sizes(k=2 ** 32 + K),
        "m 2^64 - 1": with_sizes(m=2 ** 64 - 1),
        "m beyond 32 bits": with_sizes(m=2 ** 62 + M),
        "n 0": with_sizes(n=0),
        "A and B^T swapped": lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank, proof.bt, proof.a, None),
        "foreign A opening": lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank,
                                           lm.MatrixMerkleProof(records.merkle_proof(), proof.a.row_indices),
                                           proof.bt, None),
        "no A rows": lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank,
                                   lm.MatrixMerkleProof(records.merkle_proof(), []), proof.bt, None),
        "rows near 2^64": lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank,
                                        lm.MatrixMerkleProof(records.merkle_proof(), [2 ** 64 - 4 + i for i in range(4)]),
                                        proof.bt, None),
    }
    raw = bytearray(base64.b64decode(proof.to_base64()))
    raw[32 + 8 + 8 + 100] ^= 0x40  # a byte of the first opened chunk of A
    forms["opened byte"] = lm.PlainProof.from_base64(base64.b64encode(bytes(raw)).decode())
    return forms


def test_malformed_plain_proofs_are_rejected_not_raised():
    h, _ = job()
    proof = mine()
    reasons = {}
    for name, form in malformed(proof).items():
        ok, reason = lm.verify_plain_proof_v1(h, form, EASY)
        assert ok is False and isinstance(reason, str) and reason, name
        reasons[name] = reason
    assert reasons["rank 0"] == "Rank must be 2^5..2^10 || r=0"
    assert reasons["rank 2^16"] == "Rank must be 2^5..2^10 || r=0"
    assert reasons["k 0"] == "k must be >= 16r || k=0 r=64"
    assert reasons["no A rows"] == "pattern parsing error: Empty indices"
    assert reasons["m beyond 32 bits"].startswith("Matrix A size overflows")
    assert reasons["opened byte"].startswith("ensure_eq failed: Hash A mismatch, job_key=[")
    # Another header changes the job key, so the opened rows no longer hash to the roots.
    ok, reason = lm.verify_plain_proof_v1(records.header(timestamp=1), proof)
    assert ok is False and reason.startswith("ensure_eq failed: Hash A mismatch")
