"""MatrixMerkleProof, MoEProofParams, PlainProof and its base64 form."""
import base64
import struct

import pytest

import lumra_mining as lm
import records
from conftest import requires
from records import KEY

pytestmark = requires("MerkleTree", "PlainProof", "check_cert_version_eligible")


def u64(v):
    return struct.pack("<Q", v)


def merkle_bytes(data, leaves):
    """The byte form of a proof of `leaves` over data, rebuilt from its parts.

    Only used with a single opened leaf of a tree of at most two chunks, whose
    sibling is the other chunk's hash (or none)."""
    tree = lm.MerkleTree(data, KEY)
    padded = data + bytes(-len(data) % 1024)
    chunks = [padded[i:i + 1024] for i in range(0, len(padded), 1024)]
    out = u64(len(leaves)) + b"".join(u64(1024) + chunks[i] for i in leaves)
    out += u64(len(leaves)) + b"".join(u64(i) for i in leaves)
    out += u64(len(chunks)) + tree.root
    siblings = [tree.leaf_hashes[1 - leaves[0]]] if len(chunks) == 2 else []
    out += u64(len(siblings)) + b"".join(siblings)
    return tree.get_multileaf_proof(list(leaves)), out


def test_binary_form_matches_its_layout():
    a_proof, a_bytes = merkle_bytes(b"\x03" * 1500, [1])
    b_proof, b_bytes = merkle_bytes(b"\x04" * 700, [0])
    r_proof, r_bytes = merkle_bytes(b"\x05" * 2048, [0])
    moe = lm.MoEProofParams(4, 2, 3, [1, 2, 3, 8], [7, 9], r_proof)
    proof = lm.PlainProof(10, 20, 30, 40, lm.MatrixMerkleProof(a_proof, [1, 2]),
                          lm.MatrixMerkleProof(b_proof, [5]), moe)
    expected = (u64(10) + u64(20) + u64(30) + u64(40)
                + a_bytes + u64(2) + u64(1) + u64(2)
                + b_bytes + u64(1) + u64(5)
                + b"\x01" + u64(4) + u64(2) + struct.pack("<H", 3)
                + u64(4) + struct.pack("<4I", 1, 2, 3, 8) + u64(2) + u64(7) + u64(9) + r_bytes)
    text = proof.to_base64()
    assert base64.b64decode(text, validate=True) == expected
    assert text == base64.b64encode(expected).decode()

    dense = lm.PlainProof(10, 20, 30, 40, lm.MatrixMerkleProof(a_proof, [1, 2]), lm.MatrixMerkleProof(b_proof, [5]), None)
    dense_bytes = base64.b64decode(dense.to_base64())
    assert dense_bytes == expected[:len(dense_bytes) - 1] + b"\x00"


def fields(p):
    """Every value of a plain proof, through the getters."""
    def mmp(x):
        return x.root, x.row_indices
    moe = p.moe
    moe_fields = None if moe is None else (moe.e, moe.top_k, moe.expert_idx, moe.routing_end_offsets,
                                           moe.inner_a_rows, lm.MatrixMerkleProof(moe.routing_proof, []).root)
    return (p.m, p.n, p.k, p.noise_rank, mmp(p.a), mmp(p.bt), moe_fields, p.to_base64())


@pytest.mark.parametrize("with_moe", [False, True])
def test_base64_round_trip(with_moe):
    proof = records.plain_proof(records.moe_params() if with_moe else None)
    back = lm.PlainProof.from_base64(proof.to_base64())
    assert fields(back) == fields(proof)


def test_legacy_form_reads_as_a_proof_without_moe():
    proof = records.plain_proof()
    current = base64.b64decode(proof.to_base64())
    legacy = base64.b64encode(current[:-1]).decode()
    assert fields(lm.PlainProof.from_base64(legacy)) == fields(proof)


def test_malformed_binary_forms():
    valid = base64.b64decode(records.plain_proof().to_base64())
    # One byte too many, a moe tag of 2, nothing at all, less than the dimensions.
    for data in (valid + b"\x00", valid[:-1] + b"\x02", b"", bytes(31)):
        with pytest.raises(ValueError) as info:
            lm.PlainProof.from_base64(base64.b64encode(data).decode())
        assert str(info.value) == ("Deserialization failed: not a valid PlainProof "
                                   "(tried current and legacy V1 formats)")


def test_base64_errors():
    with pytest.raises(ValueError) as info:
        lm.PlainProof.from_base64("!AAA")
    assert str(info.value) == "Base64 decode failed: Invalid byte 33, offset 0."
    for text in ["AAAAA", "AAA", "AA=", "AAAA=", "QQ==QQ=="]:
        with pytest.raises(ValueError, match="^Base64 decode failed: "):
            lm.PlainProof.from_base64(text)
    with pytest.raises(TypeError, match="^argument 'data': "):
        lm.PlainProof.from_base64(b"AAAA")


def test_first_bytes_are_the_dimensions():
    proof = lm.PlainProof(1, 2 ** 64 - 1, 3, 0, records.matrix_proof(), records.matrix_proof(), None)
    assert base64.b64decode(proof.to_base64())[:32] == u64(1) + u64(2 ** 64 - 1) + u64(3) + u64(0)


def test_min_cert_version_and_eligibility():
    dense, moe = records.plain_proof(), records.plain_proof(records.moe_params(expert_idx=60000))
    assert dense.min_cert_version == 1 and moe.min_cert_version == 2
    for version in (1, 2, 3):
        assert lm.check_cert_version_eligible(version, dense) is None
    for version in (2, 3):
        assert lm.check_cert_version_eligible(version, moe) is None
    with pytest.raises(ValueError) as info:
        lm.check_cert_version_eligible(1, moe)
    assert str(info.value) == ("proof requires certificate version >= 2, but the block requires version 1 "
                               "(MoE proofs are only valid at or after the V2 crossover)")
    for version in (0, 4, 2 ** 32 - 1):
        for proof in (dense, moe):
            with pytest.raises(ValueError) as info:
                lm.check_cert_version_eligible(version, proof)
            assert str(info.value) == f"unknown certificate version: {version}"
    with pytest.raises(OverflowError):
        lm.check_cert_version_eligible(2 ** 32, dense)
    with pytest.raises(TypeError, match="^argument 'plain_proof': "):
        lm.check_cert_version_eligible(1, records.matrix_proof())


def test_constructor_arguments():
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'moe'"):
        lm.PlainProof(1, 2, 3, 4, records.matrix_proof(), records.matrix_proof())
    with pytest.raises(TypeError, match="^argument 'a_merkle_proof': "):
        lm.PlainProof(1, 2, 3, 4, records.merkle_proof(), records.matrix_proof(), None)
    with pytest.raises(OverflowError):
        lm.MoEProofParams(4, 2, 70000, [], [], records.merkle_proof())
    with pytest.raises(TypeError, match="^argument 'routing_proof': "):
        lm.MoEProofParams(4, 2, 1, [], [], records.matrix_proof())
    # Values are not checked until the proof is parsed.
    params = lm.MoEProofParams(4, 2, 9, [5, 1], [3], records.merkle_proof())
    assert (params.e, params.top_k, params.expert_idx, params.routing_end_offsets, params.inner_a_rows) == (
        4, 2, 9, [5, 1], [3])
    with pytest.raises(OverflowError):
        lm.MoEProofParams(4, 2, 1, [2 ** 32], [], records.merkle_proof())


def test_getters_return_new_objects():
    proof = records.plain_proof(records.moe_params())
    assert proof.a is not proof.a
    assert proof.a.row_indices == proof.a.row_indices == [0, 1]
    rows = proof.a.row_indices
    rows.append(5)
    assert proof.a.row_indices == [0, 1]
    assert proof.moe is not proof.moe
    offsets = proof.moe.routing_end_offsets
    offsets.clear()
    assert proof.moe.routing_end_offsets == [2, 4, 6, 8]
    assert type(proof.moe.routing_proof) is lm.MerkleProof


def test_constructor_copies_its_arguments():
    rows = [0, 1]
    matrix = lm.MatrixMerkleProof(records.merkle_proof(), rows)
    rows.append(2)
    assert matrix.row_indices == [0, 1]
    tree = lm.MerkleTree(b"\x07" * 3000, KEY)
    assert matrix.root == tree.root
