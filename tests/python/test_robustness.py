"""Bad arguments raise the documented exception types and never crash."""
import pytest

import lumra_mining as lm
import records
from conftest import requires

BAD_VALUES = [None, "x", -1, 2 ** 64, 1.5, object(), [], b"", (1,), {}]
ALLOWED = (TypeError, ValueError, OverflowError, RuntimeError, AttributeError)


# (name, what the call needs besides the module's builders, the call as a
# function, valid positional and keyword arguments), built lazily.
CALLS = [
    ("MerkleTree", ["MerkleTree"], lambda: (lm.MerkleTree, [b"abc", records.KEY], {})),
    ("MerkleProof", ["MerkleProof"], lambda: (lm.MerkleProof, [[bytes(1024)], [0], bytes(32), [], 1], {})),
    ("get_multileaf_proof", ["MerkleTree"],
     lambda: (lm.MerkleTree(b"a" * 3000, records.KEY).get_multileaf_proof, [[0, 1]], {})),
    ("compute_leaf_indices_from_rows", ["MerkleTree"],
     lambda: (lm.MerkleTree.compute_leaf_indices_from_rows, [[1], (2, 3)], {})),
    ("PeriodicPattern", ["PeriodicPattern"], lambda: (lm.PeriodicPattern, [[(1, 2), (2, 1), (2, 1)]], {})),
    ("from_list", ["PeriodicPattern"], lambda: (lm.PeriodicPattern.from_list, [[0, 1]], {})),
    ("offset_is_valid", ["PeriodicPattern"], lambda: (records.pattern((1, 2)).offset_is_valid, [3], {})),
    ("IncompleteBlockHeader", ["IncompleteBlockHeader"],
     lambda: (lm.IncompleteBlockHeader, [1, bytes(32), bytes(32), 2, 3], {})),
    ("MiningConfiguration", ["MiningConfiguration"],
     lambda: (lm.MiningConfiguration,
              [64, 32, lm.MMAType.Int7xInt7ToInt32, records.pattern((1, 2)), records.pattern((1, 2)), None], {})),
    ("MoEConfig", ["MoEConfig"], lambda: (lm.MoEConfig, [2, 1], {})),
    ("MatrixMerkleProof", ["MatrixMerkleProof", "MerkleTree"],
     lambda: (lm.MatrixMerkleProof, [records.merkle_proof(), [1]], {})),
    ("MoEProofParams", ["MoEProofParams", "MerkleTree"],
     lambda: (lm.MoEProofParams, [2, 1, 0, [1, 2], [0], records.merkle_proof()], {})),
    ("PlainProof", ["PlainProof", "MerkleTree"],
     lambda: (lm.PlainProof, [1, 2, 3, 4, records.matrix_proof(), records.matrix_proof(), None], {})),
    ("from_base64", ["PlainProof", "MerkleTree"],
     lambda: (lm.PlainProof.from_base64, [records.plain_proof().to_base64()], {})),
    ("ZKProof", ["ZKProof"], lambda: (lm.ZKProof, [bytes(164), b""], {})),
    ("mine", ["mine"], lambda: (lm.mine, [8, 4, 2048, records.header(), SMALL(), None, False], {"cert_version": 2})),
    ("mine_moe", ["mine_moe"],
     lambda: (lm.mine_moe, [8, 4, 2048, records.header(), SMALL(), None, False], {"cert_version": 3})),
    ("penalized_target_bound", ["penalized_target_bound"], lambda: (lm.penalized_target_bound, [5, SMALL()], {})),
    ("pad_to_chunk_boundary", ["pad_to_chunk_boundary"], lambda: (lm.pad_to_chunk_boundary, [b"abc"], {})),
    ("verify_plain_proof_v2", ["verify_plain_proof_v2", "MerkleTree"],
     lambda: (lm.verify_plain_proof_v2, [records.header(), records.plain_proof(), None], {})),
    ("verify_plain_proof_v3", ["verify_plain_proof_v3", "MerkleTree"],
     lambda: (lm.verify_plain_proof_v3, [records.header(), records.plain_proof(), None], {})),
    ("check_cert_version_eligible", ["check_cert_version_eligible", "MerkleTree"],
     lambda: (lm.check_cert_version_eligible, [2, records.plain_proof()], {})),
    ("verify_plain_proof_for_cert_version", ["verify_plain_proof_for_cert_version", "MerkleTree"],
     lambda: (lm.verify_plain_proof_for_cert_version, [2, records.header(), records.plain_proof(), None], {})),
]


def SMALL():
    """A small job that mines at once under the header's easy target."""
    return records.config(common_dim=2048, rank=128, rows=(1, 8), cols=(1, 4))


def cases():
    for name, needs, build in CALLS:
        if not all(hasattr(lm, n) for n in needs):
            continue
        _, args, kwargs = build()
        positions = [("arg", i) for i in range(len(args))] + [("kw", k) for k in kwargs]
        for kind, where in positions:
            for bad in BAD_VALUES:
                yield pytest.param(build, kind, where, bad, id=f"{name}-{where}-{bad!r}"[:80])


@pytest.mark.parametrize("build,kind,where,bad", cases())
def test_bad_argument(build, kind, where, bad):
    function, args, kwargs = build()
    if kind == "arg":
        args[where] = bad
    else:
        kwargs[where] = bad
    try:
        function(*args, **kwargs)
    except ALLOWED:
        pass
    except BaseException as e:  # noqa: B902
        # The only internal failure an argument can cause here is the
        # documented one of an empty leaf list.
        assert type(e).__name__ == "PanicException" and str(e) == "leaf_indices must be non-empty", repr(e)


CLASSES = ["MerkleTree", "MerkleProof", "PeriodicPattern", "IncompleteBlockHeader", "MiningConfiguration",
           "MoEConfig", "MMAType", "MatrixMerkleProof", "PlainProof", "MoEProofParams", "ZKProof"]


@pytest.mark.parametrize("name", [c for c in CLASSES if hasattr(lm, c)])
def test_objects_made_without_their_constructor_are_refused(name):
    cls = getattr(lm, name)
    empty = cls.__new__(cls)
    members = [m for m in dir(cls) if not m.startswith("__") and m not in ("NUM_DIMS", "SERIALIZED_SIZE",
                                                                           "Int7xInt7ToInt32", "from_bytes",
                                                                           "from_list", "from_base64",
                                                                           "compute_leaf_indices_from_rows")]
    for member in members:
        with pytest.raises(TypeError, match="is not initialised"):
            value = getattr(empty, member)
            if callable(value):
                value()
    if name == "MMAType":
        with pytest.raises(TypeError, match="is not initialised"):
            empty == 0
        with pytest.raises(TypeError, match="is not initialised"):
            repr(empty)
    del empty


@requires("verify_plain_proof_v2", "MerkleTree")
def test_uninitialised_record_arguments_are_refused():
    header = lm.IncompleteBlockHeader.__new__(lm.IncompleteBlockHeader)
    with pytest.raises(TypeError, match="^argument 'block_header': 'IncompleteBlockHeader' object is not initialised$"):
        lm.verify_plain_proof_v2(header, records.plain_proof())
