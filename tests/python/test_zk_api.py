"""The zero-knowledge functions' paths that end before any circuit is built:
size checks, decoding, the verifier's statement and header checks, warm-up
configurations and losing plain proofs, none of which poisons a cache; and
poisoning by an injected internal failure (in a subprocess: it lasts for the
life of the process)."""
import struct
import sys
import threading

import pytest

import lumra_mining as lm
import records
from conftest import run_python

EASY = 0x207FFFFF


def hooks():
    return sys.modules["lumra_mining._testing"]


def small_config(rank=128, k=2048):
    return records.config(common_dim=k, rank=rank, rows=(1, 4), cols=(1, 8))


def public_data(config=None, m=8, n=16, t_rows=0, t_cols=0):
    """The 164-byte public data of a dense statement (hashes arbitrary)."""
    config = config or small_config()
    return (config.to_bytes() + b"\x11" * 32 + b"\x22" * 32 + b"\x00" * 32
            + struct.pack("<IIII", m, n, t_rows, t_cols))


def proof_data(stages=(18, 18, 22, 2, 3, 7), zeta=(5, 7), tail=b"\x01\x02"):
    return bytes(stages) + struct.pack("<QQ", *zeta) + tail


def verify(public, proof, version=2, header=None):
    function = lm.verify_proof_v2 if version == 2 else lm.verify_proof_v3
    return function(header or records.header(EASY), lm.ZKProof(public, proof))


@pytest.mark.parametrize("version", [2, 3])
@pytest.mark.parametrize("size", [164, 199, 4807])
def test_admissible_sizes_reach_decoding(version, size):
    with pytest.raises(RuntimeError, match=r"^Deserialize failed: "):
        verify(bytes(size), proof_data(), version)


def test_short_proof_data_is_a_decoding_error():
    with pytest.raises(RuntimeError) as info:
        verify(public_data(), b"\x00" * 21)
    assert str(info.value) == ("Deserialize failed: proof_data too short: need at least 22 bytes "
                               "for pow_bits/rate_bits/zeta header")


STAGE0 = "Rejected: Stage 0: (rate_bits, pow_bits) must be one of [(1, 18), (2, 18)], got "
REJECTIONS = [
    ("stage 0 (3, 18)", public_data(), proof_data(stages=(18, 18, 22, 3, 3, 7)), STAGE0 + "(3, 18)"),
    ("rate 0", public_data(), proof_data(stages=(18, 18, 22, 0, 3, 7)), STAGE0 + "(0, 18)"),
    ("stage 2 bytes out of range", public_data(), proof_data(stages=(18, 18, 255, 2, 3, 255)),
     "Rejected: Stage 2: (rate_bits, pow_bits) must be one of [(7, 22)], got (255, 255)"),
    ("zeta c1 = 0", public_data(), proof_data(zeta=(5, 0)),
     "Rejected: zeta must lie strictly in the extension field (b component is zero)"),
    ("zeta word >= p", public_data(), proof_data(zeta=(2**64 - 1, 7)), "Rejected: IoError"),
    ("tile outside the matrix", public_data(m=3), proof_data(), "Rejected: t_rows=0 + pattern max=3 must be < m=3"),
    ("a rank-64 job passes the statement checks", public_data(config=small_config(rank=64, k=1024)), proof_data(zeta=(5, 0)),
     "Rejected: zeta must lie strictly in the extension field (b component is zero)"),
]


@pytest.mark.parametrize("what,public,proof,verdict", REJECTIONS, ids=[r[0] for r in REJECTIONS])
@pytest.mark.parametrize("version", [2, 3])
def test_statement_and_header_faults_are_verdicts(what, public, proof, verdict, version):
    assert verify(public, proof, version) == (False, verdict)
    # Nothing was built and the cache is not poisoned.
    assert hooks().cache_size(2) == 0


def test_jackpot_over_the_header_target_is_a_verdict():
    hard = records.header(0x03000001)
    public = public_data()[:116] + b"\xff" * 32 + public_data()[148:]
    assert lm.verify_proof_v2(hard, lm.ZKProof(public, proof_data())) == (
        False, "Rejected: Jackpot condition not satisfied: hash does not meet difficulty target")


@pytest.mark.parametrize("config,message", [
    (records.config(common_dim=2048, rank=0, rows=(1, 4), cols=(1, 8)), "Rank must be 2^5..2^10 || r=0"),
    (records.config(common_dim=2048, rank=128, rows=(1, 3), cols=(1, 16)),
     "Inner hash tile dimensions must be divisible by 2 || h=3 w=16"),
    (records.config(common_dim=2048, rank=128, rows=(1, 2**20), cols=(1, 8)),
     "Inner hash size must be <= 256 || h=1048576 w=8"),
])
def test_warmup_refuses_configurations_without_poisoning(config, message):
    with pytest.raises(RuntimeError) as info:
        lm.warmup_prove_v2(config)
    assert str(info.value) == "Warmup prove failed: " + message
    assert lm.clear_circuit_cache_v2() is None


@pytest.mark.parametrize("version", [2, 3])
def test_losing_plain_proof_is_refused_with_the_plain_verifiers_reason(version):
    header = records.header(EASY)
    config = small_config(rank=64, k=1024)
    plain = lm.mine(8, 16, 1024, header, config, cert_version=version)
    ok, reason = (lm.verify_plain_proof_v2 if version == 2 else lm.verify_plain_proof_v3)(header, plain)
    assert not ok and reason == "Rank must be >= 128 || r=64"
    generate = lm.generate_proof_v2 if version == 2 else lm.generate_proof_v3
    with pytest.raises(RuntimeError) as info:
        generate(header, plain)
    assert str(info.value) == "Prove failed: " + reason
    assert hooks().cache_size(2) == 0


def test_two_threads_on_the_cache_do_not_deadlock():
    results = []

    def work():
        for _ in range(20):
            results.append(verify(public_data(), proof_data(zeta=(5, 0))))
            lm.clear_circuit_cache_v2()

    threads = [threading.Thread(target=work) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not any(t.is_alive() for t in threads)
    assert len(results) == 40 and all(r[0] is False for r in results)


V1_SIZE_ERROR = "V1 public_data must be exactly 164 bytes"


# The constructor admits every version-2 size; only 164 is a version-1 size.
@pytest.mark.parametrize("size", [199, 200, 4807])
def test_v1_public_data_must_have_164_bytes(size):
    proof = lm.ZKProof(bytes(size), proof_data())
    for call in (lambda: lm.verify_proof_v1(records.header(EASY), proof),
                 lambda: lm.verify_proof_for_cert_version(1, records.header(EASY), proof)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == V1_SIZE_ERROR


def test_v1_short_proof_data_is_a_decoding_error():
    with pytest.raises(RuntimeError) as info:
        lm.verify_proof_v1(records.header(EASY), lm.ZKProof(public_data(), b"\x00" * 21))
    assert str(info.value) == ("V1 deserialize failed: proof_data too short: need at least 22 bytes "
                               "for pow_bits/rate_bits/zeta header")


def test_v1_statement_and_header_faults_are_verdicts():
    header = records.header(EASY)
    assert lm.verify_proof_v1(header, lm.ZKProof(public_data(), proof_data(zeta=(5, 0)))) == (
        False, "Rejected: zeta must lie strictly in the extension field (b component is zero)")
    ok, reason = lm.verify_proof_v1(header, lm.ZKProof(public_data(), proof_data(stages=(18, 18, 22, 3, 3, 7))))
    assert not ok and reason.startswith("Rejected: Stage 0: ")
    assert hooks().cache_size(1) == 0
    with pytest.raises(RuntimeError, match=r"^V1 warmup prove failed: "):
        lm.warmup_prove_v1(small_config(rank=0))
    assert lm.clear_v1_circuit_cache() is None


def test_dispatchers_check_the_version_first():
    header = records.header(EASY)
    proof = lm.ZKProof(public_data(), proof_data(zeta=(5, 0)))
    for version in (0, 4, 2**32 - 1):
        with pytest.raises(ValueError) as info:
            lm.verify_proof_for_cert_version(version, header, proof)
        assert str(info.value) == f"unknown certificate version: {version}"
    with pytest.raises(ValueError) as info:
        lm.generate_proof_for_cert_version(1, header, records.plain_proof(moe=records.moe_params()))
    assert str(info.value) == ("proof requires certificate version >= 2, but the block requires version 1 "
                               "(MoE proofs are only valid at or after the V2 crossover)")
    # Each version reaches its own verifier.
    zeta_reason = "Rejected: zeta must lie strictly in the extension field (b component is zero)"
    for version in (1, 2, 3):
        assert lm.verify_proof_for_cert_version(version, header, proof) == (False, zeta_reason)


POISONING = r"""
import struct, sys
import lumra_mining as lm
testing = sys.modules["lumra_mining._testing"]
header = lm.IncompleteBlockHeader(1, bytes(32), bytes(32), 0, 0x207FFFFF)
p = lambda s: lm.PeriodicPattern([(1, s), (s, 1), (s, 1)])
config = lm.MiningConfiguration(2048, 128, lm.MMAType.Int7xInt7ToInt32, p(4), p(8))
public = config.to_bytes() + bytes(96) + struct.pack("<IIII", 8, 16, 0, 0)
proof = lm.ZKProof(public, bytes([18, 18, 22, 2, 3, 7]) + struct.pack("<QQ", 5, 0))
plain = lm.mine(8, 16, 2048, header, config, cert_version=2)
moe_plain = lm.PlainProof(16, 16, 4096, 128, plain.a, plain.bt,
                          lm.MoEProofParams(4, 2, 1, [2, 4, 6, 8], [0, 1],
                                          lm.MerkleTree(b"\x01" * 64, bytes(32)).get_multileaf_proof([0])))

def outcome(call):
    try:
        return repr(call())
    except BaseException as e:
        return type(e).__name__ + ": " + str(e)

v = int(sys.argv[1])
own = {2: (lm.verify_proof_v2, lm.generate_proof_v3, lm.clear_circuit_cache_v2, lm.warmup_prove_v2),
       1: (lm.verify_proof_v1, lm.generate_proof_v1, lm.clear_v1_circuit_cache, lm.warmup_prove_v1)}
other = {2: lm.verify_proof_v1, 1: lm.verify_proof_v2}[v]
verify, generate, clear, warmup = own[v]
print(outcome(lambda: testing.panic_under_cache(v)))
print(outcome(lambda: verify(header, proof)))
print(outcome(lambda: generate(header, plain)))
print(outcome(lambda: clear()))
print(outcome(lambda: warmup(config)))
# Decoding comes before the lock; plain proofs and eligibility take no lock.
print(outcome(lambda: verify(header, lm.ZKProof(public, b""))))
print(outcome(lambda: lm.verify_plain_proof_v2(header, plain)))
print(outcome(lambda: lm.verify_plain_proof_v1(header, plain)))
print(outcome(lambda: lm.generate_proof_for_cert_version(1, header, moe_plain)))
# The other version's cache is untouched.
print(outcome(lambda: other(header, proof)))
print(outcome(lambda: testing.cache_size(3 - v)))
"""


@pytest.mark.parametrize("version,context", [(2, "Cache poisoned by prior panic"),
                                             (1, "V1 cache poisoned by prior panic")])
def test_an_internal_failure_poisons_only_its_cache(version, context):
    result = run_python(POISONING.replace("int(sys.argv[1])", str(version)))
    assert result.returncode == 0, result.stderr
    poisoned = f"RuntimeError: {context}: restart required"
    decode_context = "Deserialize failed" if version == 2 else "V1 deserialize failed"
    assert result.stdout.splitlines() == [
        "PanicException: injected internal failure",
        poisoned, poisoned, poisoned, poisoned,
        f"RuntimeError: {decode_context}: proof_data too short: need at least 22 bytes "
        "for pow_bits/rate_bits/zeta header",
        "(True, 'Mining solution verified successfully')",
        "(True, 'Mining solution verified successfully')",
        "ValueError: proof requires certificate version >= 2, but the block requires version 1 "
        "(MoE proofs are only valid at or after the V2 crossover)",
        "(False, 'Rejected: zeta must lie strictly in the extension field (b component is zero)')",
        "0",
    ]
