"""ZKProof: the two byte strings of a zero-knowledge proof."""
import pytest

import lumra_mining as lm

SIZE_ERROR = "public_data length must be 164 bytes (non-MoE) or 199..=4807 (MoE)"


@pytest.mark.parametrize("size", [164, 199, 200, 4807])
def test_admissible_public_data_sizes(size):
    proof = lm.ZKProof(bytes(size), b"")
    assert proof.public_data == bytes(size) and proof.proof_data == b""


@pytest.mark.parametrize("size", [0, 163, 165, 198, 4808])
def test_inadmissible_public_data_sizes(size):
    with pytest.raises(ValueError) as info:
        lm.ZKProof(bytes(size), b"x")
    assert str(info.value) == SIZE_ERROR


def test_byte_strings_from_sequences():
    proof = lm.ZKProof([0] * 164, (1, 2, 3))
    assert type(proof.public_data) is bytes and proof.proof_data == b"\x01\x02\x03"
    with pytest.raises(TypeError, match="^argument 'public_data': Can't extract `str` to `Vec`$"):
        lm.ZKProof("x" * 164, b"")
    with pytest.raises(TypeError, match="^argument 'proof_data': Can't extract `str` to `Vec`$"):
        lm.ZKProof(bytes(164), "")
    with pytest.raises(OverflowError):
        lm.ZKProof(bytes(164), [256])
    with pytest.raises(TypeError, match="^argument 'proof_data': "):
        lm.ZKProof(bytes(164), 5)
    assert lm.ZKProof(public_data=bytes(164), proof_data=b"z").proof_data == b"z"


def test_reads_return_copies():
    data = bytearray(b"abc")
    proof = lm.ZKProof(bytes(164), data)
    data[0] = 0
    first, second = proof.proof_data, proof.proof_data
    assert first == second == b"abc" and first is not second
