"""Builders of small records shared by the tests."""
import lumra_mining as lm

KEY = bytes(range(32))
CHUNK = 1024


def header(nbits=0x207FFFFF, version=1, timestamp=1_700_000_000):
    return lm.IncompleteBlockHeader(version, bytes(range(32)), bytes(range(32, 64)), timestamp, nbits)


def pattern(*shape):
    """PeriodicPattern from up to three (stride, length) pairs, padded canonically."""
    dims = list(shape)
    while len(dims) < 3:
        stride, length = dims[-1] if dims else (1, 1)
        dims.append((stride * length, 1))
    return lm.PeriodicPattern(dims)


def config(common_dim=4096, rank=128, rows=(1, 4), cols=(1, 4), moe=None):
    return lm.MiningConfiguration(common_dim, rank, lm.MMAType.Int7xInt7ToInt32, pattern(rows), pattern(cols), moe)


def merkle_proof(data=b"\x07" * 3000, leaves=(0,)):
    return lm.MerkleTree(data, KEY).get_multileaf_proof(list(leaves))


def matrix_proof(rows=(0, 1)):
    return lm.MatrixMerkleProof(merkle_proof(), list(rows))


def moe_params(e=4, top_k=2, expert_idx=1):
    return lm.MoEProofParams(e, top_k, expert_idx, [2, 4, 6, 8], [0, 1], merkle_proof(b"\x01" * 64))


def plain_proof(moe=None):
    return lm.PlainProof(16, 16, 4096, 128, matrix_proof((0, 1)), matrix_proof((2, 3)), moe)
