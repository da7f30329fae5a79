"""Argument handling of mine and mine_moe, penalized_target_bound and pad_to_chunk_boundary."""
import pytest

import lumra_mining as lm
import records
from conftest import requires


@requires("mine", "mine_moe")
def test_unknown_certificate_version_is_refused_before_mining():
    h, c = records.header(), records.config()
    for version in (0, 4, 2 ** 32 - 1):
        for mine in (lm.mine, lm.mine_moe):
            with pytest.raises(ValueError) as info:
                mine(8, 4, 4096, h, c, cert_version=version)
            assert str(info.value) == f"unknown certificate version: {version}"
    # A wrong argument type is reported before an unknown version.
    with pytest.raises(TypeError, match="^argument 'wrong_jackpot_hash': "):
        lm.mine(8, 4, 4096, h, c, None, 1, cert_version=4)


@requires("mine")
def test_signal_range_conversion():
    h, c = records.header(), records.config()
    with pytest.raises(OverflowError):
        lm.mine(8, 4, 4096, h, c, (0, 200), cert_version=9)
    with pytest.raises(ValueError) as info:
        lm.mine(8, 4, 4096, h, c, (0, 1, 2), cert_version=9)
    assert "2" in str(info.value) and "3" in str(info.value)
    with pytest.raises(TypeError, match="^argument 'signal_range': "):
        lm.mine(8, 4, 4096, h, c, [0, 1], cert_version=9)
    # Valid ranges convert; the unknown version then stops the call.
    for signal_range in (None, (-128, 127), (5, 5)):
        with pytest.raises(ValueError, match="unknown certificate version"):
            lm.mine(8, 4, 4096, h, c, signal_range, cert_version=9)


def test_penalized_target_bound():
    c = records.config(common_dim=4096, rank=128, rows=(1, 4), cols=(1, 8))
    work = 4 * 8 * (4096 // 128) * 128
    for target in (0, 1, 12345, 2 ** 200 + 7, (2 ** 256 - 1) // work):
        assert lm.penalized_target_bound(target, c) == target * work
    assert lm.penalized_target_bound((2 ** 256 - 1) // work + 1, c) is None
    assert lm.penalized_target_bound(2 ** 256 - 1, c) is None
    assert lm.penalized_target_bound(5, records.config(common_dim=64, rank=128)) is None  # no whole slice
    for target in (-1, 2 ** 256):
        with pytest.raises(OverflowError):
            lm.penalized_target_bound(target, c)
    with pytest.raises(TypeError, match="^argument 'mining_config': "):
        lm.penalized_target_bound(1, records.header())


def test_penalized_target_bound_reads_to_bytes():
    c = records.config()

    class Target:
        def to_bytes(self, length, order):
            assert (length, order) == (32, "little")
            return (3).to_bytes(32, "little")

    class NotBytes:
        def to_bytes(self, length, order):
            return "no"

    assert lm.penalized_target_bound(Target(), c) == lm.penalized_target_bound(3, c)
    with pytest.raises(TypeError):
        lm.penalized_target_bound(NotBytes(), c)
    with pytest.raises(AttributeError):
        lm.penalized_target_bound(3.0, c)


@requires("pad_to_chunk_boundary")
@pytest.mark.parametrize("length,padded", [(0, 0), (1, 1024), (1024, 1024), (1025, 2048), (5000, 5120)])
def test_pad_to_chunk_boundary(length, padded):
    data = bytes((i % 255) + 1 for i in range(length))
    out = lm.pad_to_chunk_boundary(data)
    assert type(out) is bytes and out == data + bytes(padded - length)


@requires("pad_to_chunk_boundary")
def test_pad_to_chunk_boundary_takes_only_bytes():
    for value in (bytearray(3), memoryview(b"abc"), [1, 2], "abc"):
        with pytest.raises(TypeError, match="^argument 'data': "):
            lm.pad_to_chunk_boundary(value)
