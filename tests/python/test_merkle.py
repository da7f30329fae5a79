"""MerkleTree and MerkleProof."""
import pytest

import lumra_mining as lm
from blake3_reference import blake3
from conftest import requires
from records import KEY

pytestmark = requires("MerkleTree", "MerkleProof")


def panic_type():
    try:
        lm.MerkleTree(b"", KEY).root
    except BaseException as e:  # noqa: B902 - the panic exception is a BaseException
        return type(e)


@pytest.mark.parametrize("length", [1, 100, 1024, 1025, 2048, 5000])
def test_root_is_the_keyed_blake3_of_the_data(length):
    data = bytes((i * 31 + 7) % 256 for i in range(length))
    tree = lm.MerkleTree(data, KEY)
    assert tree.root == blake3(data, KEY)
    hashes = tree.leaf_hashes
    assert len(hashes) == (length + 1023) // 1024
    assert all(type(h) is bytes and len(h) == 32 for h in hashes)
    if length <= 1024:
        assert hashes == [tree.root]


def test_tree_over_empty_data_has_no_leaves_and_no_root():
    tree = lm.MerkleTree(b"", KEY)
    assert tree.leaf_hashes == []
    with pytest.raises(panic_type()):
        tree.root


def test_tree_arguments():
    with pytest.raises(ValueError) as info:
        lm.MerkleTree(b"abc", bytes(31))
    assert str(info.value) == "key must be exactly 32 bytes, got 31"
    with pytest.raises(TypeError, match="^argument 'data': "):
        lm.MerkleTree(bytearray(b"abc"), KEY)
    with pytest.raises(TypeError, match="^argument 'key': "):
        lm.MerkleTree(b"abc", list(KEY))
    with pytest.raises(TypeError, match="^argument 'data': "):
        lm.MerkleTree("abc", KEY)


def test_tree_copies_its_data():
    data = bytearray(b"\x01" * 2000)
    tree = lm.MerkleTree(bytes(data), KEY)
    data[0] = 9
    assert tree.root == blake3(b"\x01" * 2000, KEY)


def test_multileaf_proof_failures_are_panics():
    tree = lm.MerkleTree(b"\x05" * 3000, KEY)
    with pytest.raises(panic_type(), match="leaf_indices must be non-empty"):
        tree.get_multileaf_proof([])
    with pytest.raises(panic_type(), match="leaf index out of bounds"):
        tree.get_multileaf_proof([3])
    with pytest.raises(TypeError, match="^argument 'leaf_indices': "):
        tree.get_multileaf_proof("01")
    with pytest.raises(OverflowError):
        tree.get_multileaf_proof([-1])
    assert type(tree.get_multileaf_proof((0, 2))) is lm.MerkleProof


@requires("MatrixMerkleProof")
def test_proof_keeps_the_tree_root():
    tree = lm.MerkleTree(b"\x05" * 3000, KEY)
    proof = tree.get_multileaf_proof([1])
    assert lm.MatrixMerkleProof(proof, [0]).root == tree.root


def test_compute_leaf_indices_from_rows():
    assert lm.MerkleTree.compute_leaf_indices_from_rows([3], (10, 300)) == [0, 1]
    assert lm.MerkleTree.compute_leaf_indices_from_rows([0, 7], (8, 1024)) == [0, 7]
    with pytest.raises(TypeError, match="^argument 'shape': "):
        lm.MerkleTree.compute_leaf_indices_from_rows([3], [10, 300])
    with pytest.raises(ValueError, match="expected tuple of length 2, but got tuple of length 3"):
        lm.MerkleTree.compute_leaf_indices_from_rows([3], (10, 300, 1))


CHUNK = bytes(1024)


@pytest.mark.parametrize("args,message", [
    (([CHUNK], [0], bytes(31), [bytes(31)], 1), "root must be exactly 32 bytes"),
    (([bytes(1023)], [0], bytes(31), [], 1), "leaf data must be exactly 1024 bytes"),
    (([CHUNK, bytes(1025)], [0, 1], bytes(32), [], 2), "leaf data must be exactly 1024 bytes"),
    (([CHUNK], [0], bytes(32), [bytes(32), bytes(33)], 2), "siblings entries must be exactly 32 bytes"),
])
def test_merkle_proof_validation_order(args, message):
    with pytest.raises(ValueError) as info:
        lm.MerkleProof(*args)
    assert str(info.value) == message


def test_merkle_proof_accepts_values_unchanged():
    # Indices are neither sorted nor checked; byte strings may be lists.
    proof = lm.MerkleProof([list(CHUNK), bytearray(CHUNK)], [5, 1, 5], bytes(32), [], 0)
    assert type(proof) is lm.MerkleProof
    assert not [n for n in dir(proof) if not n.startswith("__")]
    with pytest.raises(TypeError, match="^argument 'root': "):
        lm.MerkleProof([], [], list(bytes(32)), [], 0)
    with pytest.raises(TypeError, match="^argument 'leaf_data': "):
        lm.MerkleProof(["x" * 1024], [], bytes(32), [], 0)
    with pytest.raises(OverflowError):
        lm.MerkleProof([], [], bytes(32), [], -1)
