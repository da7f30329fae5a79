"""Conventions shared by every function and class of the module."""
import inspect
import pickle
import weakref

import pytest

import lumra_mining as lm
import records
from conftest import requires

# Every function of the module, in registration order, with its text signature
# and doc text. Functions of subsystems not in this build are not registered.
FUNCTIONS = [
    ("mine", "(m, n, k, block_header, mining_config, signal_range=None, wrong_jackpot_hash=False, *, cert_version)", None),
    ("mine_moe", "(m, n, k, block_header, mining_config, signal_range=None, wrong_jackpot_hash=False, *, cert_version)", None),
    ("penalized_target_bound", "(target, mining_config)", None),
    ("pad_to_chunk_boundary", "(data)", None),
    ("generate_proof_v2", "(block_header, plain_proof)", None),
    ("verify_proof_v2", "(block_header, proof)", None),
    ("verify_plain_proof_v2", "(block_header, plain_proof, nbits_override=None)", None),
    ("clear_circuit_cache_v2", "()", None),
    ("warmup_prove_v2", "(mining_config)", None),
    ("generate_proof_v3", "(block_header, plain_proof)", "V3 proving: same circuits as V2, salted noise-seed derivation."),
    ("verify_proof_v3", "(block_header, proof)", "V3 (salted noise-seed) verification: same circuits and cache as V2."),
    ("verify_plain_proof_v3", "(block_header, plain_proof, nbits_override=None)", "V3 (salted noise-seed) plain-proof verification."),
    ("generate_proof_v1", "(block_header, plain_proof)", None),
    ("verify_proof_v1", "(block_header, proof)", None),
    ("verify_plain_proof_v1", "(block_header, plain_proof, nbits_override=None)", None),
    ("warmup_prove_v1", "(mining_config)", None),
    ("clear_v1_circuit_cache", "()", None),
    ("check_cert_version_eligible", "(cert_version, plain_proof)", None),
    ("generate_proof_for_cert_version", "(cert_version, block_header, plain_proof)", None),
    ("verify_proof_for_cert_version", "(cert_version, block_header, proof)", None),
    ("verify_plain_proof_for_cert_version", "(cert_version, block_header, plain_proof, nbits_override=None)", None),
]
REGISTERED = [f for f in FUNCTIONS if hasattr(lm, f[0])]

CLASSES = ["MerkleTree", "MerkleProof", "PeriodicPattern", "IncompleteBlockHeader", "MiningConfiguration",
           "MoEConfig", "MMAType", "MatrixMerkleProof", "PlainProof", "MoEProofParams", "ZKProof"]
PRESENT_CLASSES = [c for c in CLASSES if hasattr(lm, c)]
# What building an instance of a class (records.py) takes besides the class.
NEEDS = {"MerkleProof": ["MerkleTree"], "MatrixMerkleProof": ["MerkleTree"],
         "PlainProof": ["MerkleTree", "MatrixMerkleProof"], "MoEProofParams": ["MerkleTree"]}


def for_class(cls, *values):
    """A test parameter that needs class `cls` (and what building one needs)."""
    return pytest.param(cls, *values, marks=requires(cls, *NEEDS.get(cls, [])))


def test_this_build_registers_every_class_and_function():
    assert PRESENT_CLASSES == CLASSES
    assert [name for name, _, _ in REGISTERED] == [name for name, _, _ in FUNCTIONS]


def test_registration_order():
    names = list(vars(lm))
    ordered = [n for n in names if n in CLASSES or n in dict((f[0], 0) for f in FUNCTIONS)
               or n in ("V1_PUBLICDATA_SIZE", "CERT_VERSION_ZK_DENSE", "PENALTY_BASE_RANK")]
    expected = (["PENALTY_BASE_RANK"] + PRESENT_CLASSES + [f[0] for f in REGISTERED if FUNCTIONS.index(f) < 12]
                + ["V1_PUBLICDATA_SIZE"] + [f[0] for f in REGISTERED if 12 <= FUNCTIONS.index(f) < 17]
                + ["CERT_VERSION_ZK_DENSE"] + [f[0] for f in REGISTERED if FUNCTIONS.index(f) >= 17])
    assert ordered == expected


@pytest.mark.parametrize("name,signature,doc", REGISTERED)
def test_function_text_signature_and_doc(name, signature, doc):
    function = getattr(lm, name)
    assert type(function).__name__ == "builtin_function_or_method"
    assert function.__text_signature__ == signature
    assert function.__doc__ == doc
    # inspect reads the same signature (keyword-only cert_version included).
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize("name,signature,doc", REGISTERED)
def test_function_is_a_builtin_of_the_module_and_pickles_by_reference(name, signature, doc):
    function = getattr(lm, name)
    assert function.__self__ is lm
    assert function.__module__ == "lumra_mining"
    assert function.__name__ == name and function.__qualname__ == name
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(function, protocol)) is function


@requires("mine")
def test_mine_has_keyword_only_cert_version():
    parameter = inspect.signature(lm.mine).parameters["cert_version"]
    assert parameter.kind is inspect.Parameter.KEYWORD_ONLY
    assert parameter.default is inspect.Parameter.empty


def mismatch(needs, call, message):
    return pytest.param(call, message, marks=requires(needs))


CALL_MISMATCHES = [
    mismatch("mine", lambda: lm.mine(1, 2, 3, 4, 5), "mine() missing 1 required keyword-only argument: 'cert_version'"),
    mismatch("mine", lambda: lm.mine(1, 2, 3, cert_version=2),
             "mine() missing 2 required positional arguments: 'block_header' and 'mining_config'"),
    mismatch("mine", lambda: lm.mine(cert_version=2),
             "mine() missing 5 required positional arguments: 'm', 'n', 'k', 'block_header', and 'mining_config'"),
    mismatch("mine", lambda: lm.mine(1, 2, 3, 4, 5, 6, 7, 8),
             "mine() takes from 5 to 7 positional arguments but 8 were given"),
    mismatch("mine", lambda: lm.mine(1, 2, 3, 4, 5, m=1, cert_version=2), "mine() got multiple values for argument 'm'"),
    mismatch("mine", lambda: lm.mine(1, 2, 3, 4, 5, cert_version=2, bogus=1),
             "mine() got an unexpected keyword argument 'bogus'"),
    mismatch("penalized_target_bound", lambda: lm.penalized_target_bound(1),
             "penalized_target_bound() missing 1 required positional argument: 'mining_config'"),
    mismatch("penalized_target_bound", lambda: lm.penalized_target_bound(1, 2, 3),
             "penalized_target_bound() takes 2 positional arguments but 3 were given"),
    mismatch("MoEConfig", lambda: lm.MoEConfig(1), "MoEConfig.__init__() missing 1 required positional argument: 'top_k'"),
    mismatch("MoEConfig", lambda: lm.MoEConfig(1, 2, e=3), "MoEConfig.__init__() got multiple values for argument 'e'"),
    mismatch("PeriodicPattern", lambda: lm.PeriodicPattern.from_bytes(),
             "PeriodicPattern.from_bytes() missing 1 required positional argument: 'data'"),
    mismatch("PeriodicPattern", lambda: records.pattern((1, 2)).to_list(1),
             "PeriodicPattern.to_list() takes no arguments (1 given)"),
    mismatch("PeriodicPattern", lambda: records.pattern((1, 2)).offset_is_valid(offset=1, other=2),
             "PeriodicPattern.offset_is_valid() got an unexpected keyword argument 'other'"),
]


@pytest.mark.parametrize("call,message", CALL_MISMATCHES)
def test_argument_mismatch_is_a_type_error_in_pythons_words(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_no_argument_functions_refuse_every_argument():
    for name in ("clear_circuit_cache_v2", "clear_v1_circuit_cache"):
        if not hasattr(lm, name):
            continue
        function = getattr(lm, name)
        with pytest.raises(TypeError):
            function(1)
        with pytest.raises(TypeError):
            function(x=1)


@requires("mine")
def test_conversion_errors_name_the_argument():
    h, c = records.header(), records.config()
    with pytest.raises(TypeError, match=r"^argument 'm': 'str' object cannot be interpreted as an integer$"):
        lm.mine("1", 4, 4096, h, c, cert_version=2)
    with pytest.raises(TypeError, match=r"^argument 'block_header': 'int' object cannot be converted to 'IncompleteBlockHeader'$"):
        lm.mine(4, 4, 4096, 5, c, cert_version=2)
    with pytest.raises(TypeError, match=r"^argument 'cert_version': "):
        lm.mine(4, 4, 4096, h, c, cert_version="2")
    # The first argument that fails, in parameter order.
    with pytest.raises(TypeError, match=r"^argument 'n': "):
        lm.mine(4, "x", "y", h, c, cert_version="2")
    # Errors of other types pass unchanged.
    with pytest.raises(OverflowError) as info:
        lm.mine(-1, 4, 4096, h, c, cert_version=2)
    assert not str(info.value).startswith("argument")


@requires("verify_plain_proof_v2", "PlainProof", "MerkleTree")
def test_none_and_omitted_defaults_are_the_same():
    proof = records.plain_proof()
    h = records.header()
    assert lm.verify_plain_proof_v2(h, proof) == lm.verify_plain_proof_v2(h, proof, None)
    assert lm.verify_plain_proof_v2(h, proof) == lm.verify_plain_proof_v2(h, proof, nbits_override=None)


@pytest.mark.parametrize("name", PRESENT_CLASSES)
def test_classes_are_final_with_bare_names_and_no_instance_state(name):
    cls = getattr(lm, name)
    assert cls.__name__ == name and cls.__qualname__ == name
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert "__dict__" not in dir(cls)


INSTANCES = {
    "MerkleTree": lambda: lm.MerkleTree(b"x", records.KEY),
    "MerkleProof": records.merkle_proof,
    "PeriodicPattern": lambda: records.pattern((1, 2)),
    "IncompleteBlockHeader": records.header,
    "MiningConfiguration": records.config,
    "MoEConfig": lambda: lm.MoEConfig(4, 2),
    "MMAType": lambda: lm.MMAType.Int7xInt7ToInt32,
    "MatrixMerkleProof": records.matrix_proof,
    "PlainProof": records.plain_proof,
    "MoEProofParams": records.moe_params,
    "ZKProof": lambda: lm.ZKProof(bytes(164), b""),
}


@pytest.mark.parametrize("name", [for_class(c) for c in CLASSES])
def test_instances_have_no_dictionary_and_no_weak_references(name):
    obj = INSTANCES[name]()
    assert type(obj) is getattr(lm, name)
    with pytest.raises(AttributeError):
        obj.not_an_attribute = 1
    with pytest.raises(AttributeError):
        obj.__dict__
    with pytest.raises(TypeError):
        weakref.ref(obj)


ATTRIBUTES = [
    ("MerkleTree", "root"), ("MerkleTree", "leaf_hashes"),
    ("PeriodicPattern", "shape"), ("PeriodicPattern", "size"), ("PeriodicPattern", "period"),
    ("IncompleteBlockHeader", "version"), ("IncompleteBlockHeader", "prev_block"),
    ("IncompleteBlockHeader", "merkle_root"), ("IncompleteBlockHeader", "timestamp"), ("IncompleteBlockHeader", "nbits"),
    ("MiningConfiguration", "common_dim"), ("MiningConfiguration", "rank"), ("MiningConfiguration", "mma_type"),
    ("MiningConfiguration", "rows_pattern"), ("MiningConfiguration", "cols_pattern"), ("MiningConfiguration", "moe"),
    ("MiningConfiguration", "hash_tile_h"), ("MiningConfiguration", "hash_tile_w"),
    ("MiningConfiguration", "rounded_common_dim"),
    ("MoEConfig", "e"), ("MoEConfig", "top_k"), ("MMAType", "tensor_dtype"),
    ("MatrixMerkleProof", "root"), ("MatrixMerkleProof", "row_indices"),
    ("PlainProof", "m"), ("PlainProof", "a"), ("PlainProof", "moe"), ("PlainProof", "min_cert_version"),
    ("MoEProofParams", "e"), ("MoEProofParams", "routing_proof"),
    ("ZKProof", "public_data"), ("ZKProof", "proof_data"),
]


@pytest.mark.parametrize("cls,attribute", [for_class(*a) for a in ATTRIBUTES])
def test_attributes_cannot_be_deleted(cls, attribute):
    obj = INSTANCES[cls]()
    with pytest.raises(AttributeError) as info:
        delattr(obj, attribute)
    assert str(info.value) == "can't delete attribute"


READ_ONLY = [("PlainProof", "m", 1), ("PlainProof", "a", None), ("MatrixMerkleProof", "row_indices", []),
             ("ZKProof", "public_data", bytes(164)), ("MiningConfiguration", "hash_tile_h", 4),
             ("PeriodicPattern", "size", 1), ("MerkleTree", "root", bytes(32))]


@pytest.mark.parametrize("cls,attribute,value", [for_class(*a) for a in READ_ONLY])
def test_read_only_attributes_refuse_assignment(cls, attribute, value):
    with pytest.raises(AttributeError):
        setattr(INSTANCES[cls](), attribute, value)


TEXT_SIGNATURES = [
    ("MerkleTree", "(data, key)"), ("MerkleProof", "(leaf_data, leaf_indices, root, siblings, total_leaves)"),
    ("PeriodicPattern", "(shape)"), ("IncompleteBlockHeader", "(version, prev_block, merkle_root, timestamp, nbits)"),
    ("MiningConfiguration", "(common_dim, rank, mma_type, rows_pattern, cols_pattern, moe=None)"),
    ("MoEConfig", "(e, top_k)"), ("MatrixMerkleProof", "(proof, row_indices)"),
    ("PlainProof", "(m, n, k, noise_rank, a_merkle_proof, bt_merkle_proof, moe)"),
    ("MoEProofParams", "(e, top_k, expert_idx, routing_end_offsets, inner_a_rows, routing_proof)"),
    ("ZKProof", "(public_data, proof_data)"), ("MMAType", None),
]


@pytest.mark.parametrize("name,signature", [for_class(*a) for a in TEXT_SIGNATURES])
def test_class_text_signatures(name, signature):
    cls = getattr(lm, name)
    assert cls.__text_signature__ == signature
    if signature is not None:
        assert str(inspect.signature(cls)) == signature


CLASS_DOCS = {
    "MerkleTree": "BLAKE3 Merkle tree with multi-leaf proof generation.",
    "MerkleProof": "Generic multi-leaf Merkle proof, domain-agnostic.",
    "PeriodicPattern": (
        "A periodic pattern of indices, represented as a generalized arithmetic progression.\n"
        "Shape is a fixed-size array of (stride, length) tuples that define the 3D arithmetic progression.\n"
        "a * stride[0] + b * stride[1] + c * stride[2] for a < length[0], b < length[1], c < length[2]."),
    "IncompleteBlockHeader": (
        "The block header that is set by the verifier and for which the proof should apply.\n"
        "Serialized by miner/node field by field in little endian and with hash bytes reversed."),
    "MiningConfiguration": (
        "The parameters a miner must commit to before starting to mine.\n"
        "Serialized by miner/node field by field in little endian (52 bytes total).\n"
        "rows_pattern and cols_pattern define periodic index patterns that partition\n"
        "the A rows and B columns respectively.\n"
        "\n"
        "The trailing 32-byte region encodes the MoE config: `e(2) | top_k(2) | zero-padding(28)`.\n"
        "`e` doubles as the mode discriminant \u2014 `e == 0` is a standard job (`moe == None`),\n"
        "`e > 0` is GROUPED_GEMM. Both `e` and `top_k` are committed in the `job_key`."),
    "MoEConfig": (
        "Mining configuration for a Mixture-of-Experts (GROUPED_GEMM) job.\n"
        "\n"
        "Its presence on [`MiningConfiguration`] is what selects GROUPED_GEMM mode: a\n"
        "standard job has `moe == None`, a GROUPED_GEMM job has `moe == Some(..)`. The\n"
        "fields are committed in the `job_key` because they live inside the serialized\n"
        "[`MiningConfiguration`] trailer."),
    "MMAType": "Matrix multiply-accumulate type.\nInitial blockchain version only support 0 denoting Int7xInt7ToInt32.",
    "MatrixMerkleProof": "Merkle proof data for a single matrix.",
    "PlainProof": (
        "Plain proof structure for FFI.\n\nThis represents a proof before ZK transformation, containing the raw merkle\n"
        "proof data for both matrices A and B^T."),
    "MoEProofParams": "MoE-specific proof parameters to be included in the `PlainProof` for MoE proofs.",
    "ZKProof": "",
}


@pytest.mark.parametrize("name,doc", [for_class(*a) for a in CLASS_DOCS.items()])
def test_class_docs(name, doc):
    assert getattr(lm, name).__doc__ == doc


MEMBER_DOCS = [
    ("MiningConfiguration", "moe", "MoE config. `None` for a standard job, `Some` for GROUPED_GEMM. Serialized\n"
                                   "into the 32-byte trailer. (32 bytes)"),
    ("MiningConfiguration", "hash_tile_h", "Height of the hash tile (number of rows in the pattern)."),
    ("MiningConfiguration", "hash_tile_w", "Width of the hash tile (number of columns in the pattern)."),
    ("MiningConfiguration", "common_dim", None),
    ("MMAType", "tensor_dtype", "Returns the torch dtype name for this MMA type."),
    ("IncompleteBlockHeader", "to_bytes",
     "Format: version(4) | prev_block(32, reversed) | merkle_root(32, reversed) | timestamp(4) | nbits(4)"),
    ("IncompleteBlockHeader", "nbits", None),
    ("PeriodicPattern", "to_list", None),
    ("PlainProof", "min_cert_version", "The lowest block certificate version that can certify this proof."),
    ("PlainProof", "m", None),
    ("MoEProofParams", "e", "Total number of experts."),
    ("MoEProofParams", "top_k", "Number of experts each token is routed to."),
    ("MoEProofParams", "expert_idx", "Index of the current expert."),
    ("MoEProofParams", "routing_end_offsets",
     "Cumulative token counts per expert (exclusive ends into the flat routing array).\n"
     "Entry `i` equals the total number of tokens assigned to experts `0..=i`;\n"
     "the last entry equals `m * top_k`."),
    ("MoEProofParams", "inner_a_rows",
     "Inner row indices within the expert's token subset (before routing to global indices).\n"
     "Used to reconstruct the correct rows_pattern for job_key computation."),
    ("MoEProofParams", "routing_proof",
     "Merkle proof for the flat routing data (all experts' token indices concatenated as little-endian u32s).\n"
     "The Merkle tree is built with `job_key` as the Blake3 key."),
]


@pytest.mark.parametrize("cls,member,doc", [for_class(*a) for a in MEMBER_DOCS])
def test_member_docs(cls, member, doc):
    assert getattr(getattr(lm, cls), member).__doc__ == doc


METHOD_SIGNATURES = [
    ("MerkleTree", "get_multileaf_proof", "($self, leaf_indices)"),
    ("MerkleTree", "compute_leaf_indices_from_rows", "(row_indices, shape)"),
    ("PeriodicPattern", "offset_is_valid", "($self, offset)"),
    ("PeriodicPattern", "from_list", "(pattern)"),
    ("PeriodicPattern", "from_bytes", "(data)"),
    ("MiningConfiguration", "from_bytes", "(data)"),
    ("IncompleteBlockHeader", "from_bytes", "(data)"),
    ("PlainProof", "from_base64", "(data)"),
    ("PlainProof", "to_base64", "($self)"),
]


@pytest.mark.parametrize("cls,method,signature", [for_class(*a) for a in METHOD_SIGNATURES])
def test_method_text_signatures(cls, method, signature):
    assert getattr(getattr(lm, cls), method).__text_signature__ == signature


@requires("PeriodicPattern", "MiningConfiguration", "IncompleteBlockHeader", "MMAType")
def test_class_attributes():
    assert lm.PeriodicPattern.NUM_DIMS == 3
    assert lm.MiningConfiguration.SERIALIZED_SIZE == 52
    assert lm.IncompleteBlockHeader.SERIALIZED_SIZE == 76
    assert type(lm.MMAType.Int7xInt7ToInt32) is lm.MMAType


@requires("MMAType")
def test_mma_type_has_no_constructor():
    with pytest.raises(TypeError):
        lm.MMAType()


@requires("penalized_target_bound", "MiningConfiguration")
def test_panic_exception_is_a_base_exception_but_no_exception():
    # A rank of 0 has no rank-penalised work: an internal failure.
    with pytest.raises(BaseException) as info:
        lm.penalized_target_bound(1, records.config(rank=0))
    panic = type(info.value)
    assert panic.__name__ == "PanicException" and panic.__module__ == "lumra_mining"
    assert issubclass(panic, BaseException) and not issubclass(panic, Exception)
    assert str(info.value)
    # The module stays usable afterwards.
    assert lm.penalized_target_bound(1, records.config()) == 4 * 4 * 32 * 128
