"""PeriodicPattern, IncompleteBlockHeader, MiningConfiguration, MoEConfig, MMAType."""
import struct

import pytest

import lumra_mining as lm
import records

P = lm.PeriodicPattern


# ---- PeriodicPattern -------------------------------------------------------

@pytest.mark.parametrize("data,shape,indices", [
    (bytes(6), [(1, 1), (1, 1), (1, 1)], [0]),
    (bytes([0, 3, 0, 0, 0, 0]), [(1, 4), (4, 1), (4, 1)], [0, 1, 2, 3]),
    (bytes([0, 1, 1, 1, 0, 0]), [(1, 2), (4, 2), (8, 1)], [0, 1, 4, 5]),
])
def test_pattern_from_bytes(data, shape, indices):
    p = P.from_bytes(data)
    assert p.shape == shape and p.to_list() == indices
    assert p.size == len(indices) and p.period == shape[2][0] * shape[2][1]
    assert p.to_bytes() == data and p.is_valid()
    assert P.from_list(indices).shape == shape


@pytest.mark.parametrize("data,message", [
    (bytes([0, 3, 0, 3, 0, 0]), "A single stride must not be broken"),
    (bytes([0, 0, 0, 3, 0, 0]), "Using non-canonical representation"),
    (bytes([0, 3, 5, 0, 0, 0]), "Using non-canonical representation"),
    (bytes([255] * 6), "Pattern must have period <= 2^24"),
    (bytes(5), "Expected 6 bytes, got 5"),
    (bytes(7), "Expected 6 bytes, got 7"),
])
def test_pattern_from_bytes_errors(data, message):
    with pytest.raises(ValueError) as info:
        P.from_bytes(data)
    assert str(info.value) == message


@pytest.mark.parametrize("indices,message", [
    ([3, 2], "Pattern must be sorted and have no duplicates"),
    ([3, 4], "Pattern must start at 0"),
    ([0, 1, 3], "Pattern is not periodic"),
    ([0, 0], "Pattern must be sorted and have no duplicates"),
    ([0, 300], "Constructed pattern is not valid"),
    ([0, 2, 4, 6, 100, 102, 104, 106], "Constructed pattern is not valid"),
    ([], "Pattern cannot be empty"),
])
def test_pattern_from_list_errors(indices, message):
    with pytest.raises(ValueError) as info:
        P.from_list(indices)
    assert str(info.value) == message


def test_pattern_constructor_stores_any_numbers():
    p = P([(300, 2), (7, 3), (0, 1)])
    assert p.shape == [(300, 2), (7, 3), (0, 1)]
    assert not p.is_valid()
    assert len(p.to_bytes()) == 6
    with pytest.raises(ValueError) as info:
        P([(1, 2), (2, 1)])
    assert str(info.value) == "shape must have exactly 3 elements"
    with pytest.raises(OverflowError):
        P([(1, 2), (2, 1), (2, 2 ** 32)])
    with pytest.raises(TypeError, match="^argument 'shape': "):
        P([[1, 2], [2, 1], [2, 1]])


def test_pattern_offsets_and_argument_types():
    p = P([(1, 2), (4, 2), (8, 1)])
    assert [o for o in range(12) if p.offset_is_valid(o)] == [0, 2, 8, 10]
    with pytest.raises(TypeError, match="^argument 'data': Can't extract `str` to `Vec`$"):
        P.from_bytes("abcdef")
    assert P.from_bytes(bytearray(6)).shape == P.from_bytes([0] * 6).shape
    shape = p.shape
    shape[0] = (9, 9)
    assert p.shape[0] == (1, 2)


# ---- IncompleteBlockHeader -------------------------------------------------

def test_header_bytes_reverse_the_hashes():
    h = lm.IncompleteBlockHeader(1, bytes(range(32)), bytes(range(100, 132)), 0x01020304, 0x207FFFFF)
    data = h.to_bytes()
    assert len(data) == 76
    assert data == (struct.pack("<I", 1) + bytes(range(32))[::-1] + bytes(range(100, 132))[::-1]
                    + struct.pack("<II", 0x01020304, 0x207FFFFF))
    assert data[72:] == bytes([0xFF, 0xFF, 0x7F, 0x20])
    assert h.prev_block == bytes(range(32))
    back = lm.IncompleteBlockHeader.from_bytes(data)
    assert (back.version, back.prev_block, back.merkle_root, back.timestamp, back.nbits) == (
        1, bytes(range(32)), bytes(range(100, 132)), 0x01020304, 0x207FFFFF)


def test_any_76_bytes_decode_and_reencode():
    data = bytes((i * 37 + 11) % 256 for i in range(76))
    assert lm.IncompleteBlockHeader.from_bytes(data).to_bytes() == data
    with pytest.raises(ValueError) as info:
        lm.IncompleteBlockHeader.from_bytes(data[:75])
    assert str(info.value) == "Expected 76 bytes, got 75"


def test_header_hash_lengths():
    with pytest.raises(ValueError) as info:
        lm.IncompleteBlockHeader(1, bytes(31), bytes(32), 0, 0)
    assert str(info.value) == "prev_block and merkle_root must be 32 bytes"
    h = records.header()
    with pytest.raises(ValueError, match="32"):
        h.prev_block = bytes(31)
    h.prev_block = list(range(32))
    assert h.prev_block == bytes(range(32))
    h.merkle_root = bytearray(b"\x01" * 32)
    assert h.merkle_root == b"\x01" * 32
    with pytest.raises(TypeError, match="^argument 'prev_block': Can't extract `str` to `Vec`$"):
        lm.IncompleteBlockHeader(1, "x" * 32, bytes(32), 0, 0)


def test_header_integer_setters_convert():
    h = records.header()
    h.nbits = 0x1D00FFFF
    assert h.to_bytes()[72:] == struct.pack("<I", 0x1D00FFFF)
    with pytest.raises(OverflowError):
        h.version = 2 ** 32
    with pytest.raises(TypeError):
        h.timestamp = "now"


# ---- MiningConfiguration, MoEConfig, MMAType -------------------------------

def test_configuration_bytes():
    rows, cols = P.from_bytes(bytes([0, 3, 0, 0, 0, 0])), P.from_bytes(bytes([0, 1, 1, 1, 0, 0]))
    c = lm.MiningConfiguration(4096, 128, lm.MMAType.Int7xInt7ToInt32, rows, cols)
    data = c.to_bytes()
    assert data == bytes([0, 0x10, 0, 0, 0x80, 0, 0, 0]) + rows.to_bytes() + cols.to_bytes() + bytes(32)
    back = lm.MiningConfiguration.from_bytes(data)
    assert back.moe is None and back.to_bytes() == data
    assert (back.common_dim, back.rank, back.hash_tile_h, back.hash_tile_w) == (4096, 128, 4, 4)


@pytest.mark.parametrize("trailer,expected", [
    (bytes([5, 0, 2, 0]), (5, 2)),
    (bytes([5, 0, 0, 0]), (5, 0)),
    (bytes([0, 0, 2, 0]), "top_k must be 0 when e == 0 (non-MoE)"),
])
def test_configuration_moe_trailer(trailer, expected):
    data = bytearray(records.config().to_bytes())
    data[20:24] = trailer
    if isinstance(expected, str):
        with pytest.raises(ValueError) as info:
            lm.MiningConfiguration.from_bytes(bytes(data))
        assert str(info.value) == expected
    else:
        moe = lm.MiningConfiguration.from_bytes(bytes(data)).moe
        assert (moe.e, moe.top_k) == expected


def test_configuration_decoder_errors_in_order():
    good = records.config().to_bytes()
    bad_type = bytearray(good)
    bad_type[6] = 1
    bad_type[8:14] = bytes([255] * 6)
    with pytest.raises(ValueError, match=r"^Invalid MMAType: 1$"):
        lm.MiningConfiguration.from_bytes(bytes(bad_type))
    bad_trailer = bytearray(good)
    bad_trailer[51] = 1
    with pytest.raises(ValueError, match=r"^Reserved trailer bytes must be zero$"):
        lm.MiningConfiguration.from_bytes(bytes(bad_trailer))
    bad_trailer[8:14] = bytes([255] * 6)
    with pytest.raises(ValueError, match=r"^Pattern must have period <= 2\^24$"):
        lm.MiningConfiguration.from_bytes(bytes(bad_trailer))
    with pytest.raises(ValueError, match=r"^Expected 52 bytes, got 44$"):
        lm.MiningConfiguration.from_bytes(good[:44])


def test_configuration_getters_return_copies_and_setters_copy():
    c = records.config(moe=lm.MoEConfig(8, 2))
    moe = c.moe
    moe.e = 99
    assert c.moe.e == 8
    c.moe = moe
    assert c.moe.e == 99
    c.moe = None
    assert c.moe is None and c.to_bytes()[20:24] == bytes(4)
    rows = c.rows_pattern
    c.rows_pattern = P.from_bytes(bytes([0, 7, 0, 0, 0, 0]))
    assert rows.size == 4 and c.hash_tile_h == 8
    assert c.rows_pattern is not c.rows_pattern
    with pytest.raises(TypeError):
        c.cols_pattern = [(1, 4), (4, 1), (4, 1)]
    with pytest.raises(TypeError, match="^argument 'rows_pattern': "):
        lm.MiningConfiguration(1, 1, lm.MMAType.Int7xInt7ToInt32, None, records.pattern((1, 1)))
    with pytest.raises(TypeError, match="^argument 'mma_type': "):
        lm.MiningConfiguration(1, 1, 0, records.pattern((1, 1)), records.pattern((1, 1)))
    with pytest.raises(OverflowError):
        lm.MiningConfiguration(1, 70000, lm.MMAType.Int7xInt7ToInt32, records.pattern((1, 1)), records.pattern((1, 1)))


def test_rounded_common_dim():
    assert records.config(common_dim=1000, rank=64).rounded_common_dim == 960


def test_moe_config_values_are_not_checked():
    m = lm.MoEConfig(3, 5)
    assert (m.e, m.top_k) == (3, 5)
    m.top_k = 0
    assert m.top_k == 0
    with pytest.raises(OverflowError):
        lm.MoEConfig(65536, 1)


def test_mma_type():
    t = lm.MMAType.Int7xInt7ToInt32
    assert t == 0 and t != 1 and not (t == 1) and not (t != 0)
    assert t == lm.MMAType.Int7xInt7ToInt32
    assert int(t) == 0 and repr(t) == "MMAType.Int7xInt7ToInt32"
    assert t.tensor_dtype == "int8"
    assert t != 65536 and t != "0" and t != 0.0
    with pytest.raises(TypeError):
        t < 1
    assert records.config().mma_type == t
