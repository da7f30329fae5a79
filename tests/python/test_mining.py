"""Mining in Python, the base64 round trip and plain-proof verification."""
import base64
import concurrent.futures
import copyreg
import multiprocessing
import os
import struct
import subprocess
import sys

import pytest

import lumra_mining as lm
import records
from conftest import requires

pytestmark = requires("mine", "PlainProof", "verify_plain_proof_v2")

VERIFIED = (True, "Mining solution verified successfully")
# The smallest job that the statement checks admit: rank 128, k = 16 * rank,
# a hash tile of 8 x 4 that covers the whole 8 x 4 product.
M, N, K = 8, 4, 2048
# A target that every hash meets.
EASY = 0x207FFFFF
# target 2^230 scaled by the work 2^16: one hash in 2^10 passes.
HARD = 0x1F000040


def job(nbits=EASY):
    return records.header(nbits=nbits), records.config(common_dim=K, rank=128, rows=(1, 8), cols=(1, 4))


def mine(version, nbits=EASY, **kwargs):
    h, c = job(nbits)
    return lm.mine(M, N, K, h, c, cert_version=version, **kwargs)


VERIFY = {2: getattr(lm, "verify_plain_proof_v2", None), 3: getattr(lm, "verify_plain_proof_v3", None)}


@pytest.mark.parametrize("version", [1, 2, 3])
def test_mine_base64_parse_verify(version):
    h, _ = job()
    proof = mine(version)
    assert type(proof) is lm.PlainProof
    assert (proof.m, proof.n, proof.k, proof.noise_rank, proof.moe) == (M, N, K, 128, None)
    assert proof.a.row_indices == list(range(8)) and proof.bt.row_indices == list(range(4))
    text = proof.to_base64()
    back = lm.PlainProof.from_base64(text)
    assert back.to_base64() == text
    salted = version == 3
    expected_version = 3 if salted else 2
    assert VERIFY[expected_version](h, back) == VERIFIED
    assert lm.verify_plain_proof_for_cert_version(expected_version, h, back) == VERIFIED


def test_v1_dispatch_uses_the_version_1_verifier():
    # This job also meets the version-1 rules, and versions 1 and 2 mine alike.
    h, _ = job()
    proof = mine(1)
    assert lm.verify_plain_proof_for_cert_version(1, h, proof) == VERIFIED
    assert lm.verify_plain_proof_v1(h, proof) == VERIFIED
    with pytest.raises(ValueError, match="unknown certificate version: 7"):
        lm.verify_plain_proof_for_cert_version(7, h, proof)


def rejected(result):
    ok, reason = result
    assert ok is False and isinstance(reason, str) and reason
    return reason


def test_versions_use_different_noise_seeds():
    # A proof mined for one version meets the target under the other version's
    # seeds only by chance (one hash in 2^10); three chance passes in a row
    # would mean the seeds are the same.
    h, _ = job(HARD)
    for mined, other in ((2, 3), (3, 2)):
        for _ in range(3):
            proof = mine(mined, HARD)
            assert VERIFY[mined](h, proof) == VERIFIED
            if VERIFY[other](h, proof) != VERIFIED:
                break
        else:
            pytest.fail(f"a version-{mined} proof verified as version {other} three times")


def tampered_forms(proof):
    """Plain proofs that differ from a valid one in one place."""
    raw = bytearray(base64.b64decode(proof.to_base64()))
    forms = {}
    for name, offset in (("m", 0), ("n", 8), ("k", 16), ("noise_rank", 24)):
        changed = bytearray(raw)
        changed[offset] ^= 0x10
        forms[name] = changed
    # The first opened chunk of A starts after its count and length prefix.
    changed = bytearray(raw)
    changed[32 + 8 + 8] ^= 0x01
    forms["A chunk byte"] = changed
    # The last byte before the moe tag is the last B^T row index.
    changed = bytearray(raw)
    changed[-2] ^= 0x01
    forms["B^T row index"] = changed
    forms["rows swapped"] = lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank,
                                          lm.MatrixMerkleProof(_merkle(proof, "a"), proof.a.row_indices[::-1]),
                                          proof.bt, None)
    forms["A and B^T swapped"] = lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank, proof.bt, proof.a, None)
    forms["A chunk 0 opened twice"] = _with_zero_chunk_0(raw)
    return {name: (lm.PlainProof.from_base64(base64.b64encode(bytes(v)).decode()) if isinstance(v, bytearray) else v)
            for name, v in forms.items()}


def _with_zero_chunk_0(raw):
    """The binary form with one more opened chunk of A: 1024 zero bytes under
    index 0, which the proof already opens (both counts raised)."""
    def u64(at):
        return struct.unpack_from("<Q", raw, at)[0]
    leaves = u64(32)
    indices_at = 40 + leaves * (8 + 1024)
    indices = u64(indices_at)
    after_indices = indices_at + 8 + 8 * indices
    return bytearray(raw[:32] + struct.pack("<Q", leaves + 1) + raw[40:indices_at] + struct.pack("<Q", 1024) + bytes(1024) +
                     struct.pack("<Q", indices + 1) + raw[indices_at + 8:after_indices] + struct.pack("<Q", 0) +
                     raw[after_indices:])


def _merkle(proof, which):
    """The Merkle proof inside proof.a or proof.bt, read back from the binary
    form (MatrixMerkleProof has no getter for it)."""
    matrix = getattr(proof, which)
    raw = base64.b64decode(lm.PlainProof(1, 1, 1, 1, matrix, matrix, None).to_base64())
    return _read_merkle(raw, 32)


def _read_merkle(raw, offset):
    def u64(at):
        return struct.unpack_from("<Q", raw, at)[0]
    n = u64(offset)
    offset += 8
    leaves = []
    for _ in range(n):
        length = u64(offset)
        leaves.append(raw[offset + 8:offset + 8 + length])
        offset += 8 + length
    count = u64(offset)
    indices = [u64(offset + 8 + 8 * i) for i in range(count)]
    offset += 8 + 8 * count
    total = u64(offset)
    root = raw[offset + 8:offset + 40]
    offset += 40
    s = u64(offset)
    siblings = [raw[offset + 8 + 32 * i:offset + 40 + 32 * i] for i in range(s)]
    return lm.MerkleProof(leaves, indices, root, siblings, total)


@pytest.mark.parametrize("version", [2, 3])
def test_tampered_plain_proofs_are_rejected(version):
    h, _ = job()
    proof = mine(version)
    for name, tampered in tampered_forms(proof).items():
        reason = rejected(VERIFY[version](h, tampered))
        assert "verified" not in reason, name


@pytest.mark.parametrize("version", [1, 2, 3])
def test_a_chunk_opened_twice_is_rejected_by_every_version(version):
    h, _ = job()
    proof = mine(version)
    twice = tampered_forms(proof)["A chunk 0 opened twice"]
    assert twice.a.row_indices == proof.a.row_indices
    assert lm.verify_plain_proof_for_cert_version(version, h, twice) == (False, "Failed to extract strip")


def test_other_header_or_target_is_rejected():
    h, _ = job()
    proof = mine(2)
    other = records.header(timestamp=1)
    rejected(lm.verify_plain_proof_v2(other, proof))
    # A target of 1 is met by no real hash.
    rejected(lm.verify_plain_proof_v2(h, proof, 0x03000001))
    rejected(lm.verify_plain_proof_v2(h, proof, nbits_override=0))
    assert lm.verify_plain_proof_v2(h, proof, nbits_override=EASY) == VERIFIED


def test_wrong_jackpot_hash_finds_a_failing_tile():
    h, _ = job(HARD)
    proof = mine(2, HARD, wrong_jackpot_hash=True)
    for _ in range(3):
        if lm.verify_plain_proof_v2(h, proof) != VERIFIED:
            return
        proof = mine(2, HARD, wrong_jackpot_hash=True)
    pytest.fail("wrong_jackpot_hash proofs verified three times")


def test_signal_range_bounds_the_entries():
    h, _ = job()
    # A single-value range: every entry of A and B is that value.
    proof = mine(2, signal_range=(5, 5))
    raw = base64.b64decode(proof.to_base64())
    first_chunk_of_a = raw[32 + 16:32 + 16 + 1024]
    assert set(first_chunk_of_a) == {5}
    assert lm.verify_plain_proof_v2(h, proof) == VERIFIED
    with pytest.raises(BaseException, match="cannot sample empty range") as info:
        mine(2, signal_range=(3, 2))
    assert not isinstance(info.value, Exception)


def test_engine_errors_are_runtime_errors_with_context():
    h, dense = job()
    moe = records.config(common_dim=K, rank=128, rows=(1, 8), cols=(1, 4), moe=lm.MoEConfig(4, 2))
    with pytest.raises(RuntimeError, match="^Mining failed: .*mine_moe"):
        lm.mine(M, N, K, h, moe, cert_version=2)
    with pytest.raises(RuntimeError, match="^Mining failed: "):
        lm.mine(M, N, K + 64, h, dense, cert_version=2)
    with pytest.raises(RuntimeError, match="^MoE mining failed: "):
        lm.mine_moe(M, N, K + 64, h, moe, cert_version=2)


@pytest.mark.parametrize("nbits", [0, 0x01000001, 0x04800001, 0x23000001])
def test_a_target_of_zero_is_refused_before_the_search(nbits):
    h, dense = job(nbits)
    moe = records.config(common_dim=K, rank=128, rows=(1, 8), cols=(1, 4), moe=lm.MoEConfig(4, 2))
    reason = f"nbits {nbits:#010x} gives a target of 0: only an all-zero hash passes, no tile can pass"
    with pytest.raises(RuntimeError) as info:
        lm.mine(M, N, K, h, dense, cert_version=2)
    assert str(info.value) == "Mining failed: " + reason
    with pytest.raises(RuntimeError) as info:
        lm.mine_moe(16, N, K, h, moe, cert_version=3)
    assert str(info.value) == "MoE mining failed: " + reason
    # Inverted, the same target is met by any tile.
    assert lm.mine(M, N, K, h, dense, cert_version=2, wrong_jackpot_hash=True).m == M


def test_mine_moe_round_trip():
    h, _ = job()
    config = records.config(common_dim=K, rank=128, rows=(1, 8), cols=(1, 4), moe=lm.MoEConfig(4, 2))
    proof = lm.mine_moe(16, N, K, h, config, cert_version=2)
    moe = proof.moe
    assert (proof.m, proof.n, moe.e, moe.top_k, proof.min_cert_version) == (16, N, 4, 2, 2)
    assert moe.expert_idx < 4 and moe.routing_end_offsets[-1] == 16 * 2
    assert len(moe.inner_a_rows) == len(proof.a.row_indices) == 8
    back = lm.PlainProof.from_base64(proof.to_base64())
    assert back.to_base64() == proof.to_base64() and back.moe.routing_end_offsets == moe.routing_end_offsets
    # The plain verifiers of versions 2 and 3 accept dense proofs only.
    for verify in VERIFY.values():
        assert rejected(verify(h, back)) == "MoE proof rejected by the dense-only softfork"
    with pytest.raises(ValueError, match="proof requires certificate version >= 2"):
        lm.verify_plain_proof_for_cert_version(1, h, back)
    # Without a mixture-of-experts part mine_moe is the dense search.
    dense = lm.mine_moe(M, N, K, *job(), cert_version=3)
    assert dense.moe is None and lm.verify_plain_proof_v3(h, dense) == VERIFIED


def test_moe_plain_proof_is_refused_by_the_dense_verifiers():
    h, _ = job()
    proof = mine(2)
    moe = lm.PlainProof(proof.m, proof.n, proof.k, proof.noise_rank, proof.a, proof.bt, records.moe_params())
    rejected(lm.verify_plain_proof_v2(h, moe))
    with pytest.raises(ValueError, match="proof requires certificate version >= 2"):
        lm.verify_plain_proof_for_cert_version(1, h, moe)


def test_example_runs():
    example = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "mine_and_verify.py")
    env = dict(os.environ, PYTHONPATH=os.path.dirname(lm.__file__))
    result = subprocess.run([sys.executable, example], env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.rstrip().endswith("all checks passed")


def _header_from_bytes(data):
    return lm.IncompleteBlockHeader.from_bytes(data)


def _plain_proof_from_base64(text):
    return lm.PlainProof.from_base64(text)


def test_a_process_pool_runs_the_module_functions(monkeypatch):
    # The function travels to the worker by reference (lumra_mining.
    # verify_plain_proof_v2); the records, which have no pickled form of their
    # own, as their byte and base64 forms. Workers are spawned: a forked child
    # would inherit a worker pool whose threads it does not have.
    h, _ = job()
    proof = mine(2)
    monkeypatch.setitem(copyreg.dispatch_table, lm.IncompleteBlockHeader,
                        lambda r: (_header_from_bytes, (r.to_bytes(),)))
    monkeypatch.setitem(copyreg.dispatch_table, lm.PlainProof, lambda r: (_plain_proof_from_base64, (r.to_base64(),)))
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=context) as pool:
        assert pool.submit(lm.verify_plain_proof_v2, h, proof).result(timeout=120) == VERIFIED
