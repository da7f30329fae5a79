"""A small pure-Python BLAKE3 (plain and keyed hash, 32-byte output).

Written from the published BLAKE3 algorithm as an independent cross-check of
the module's Merkle roots; slow, meant for inputs of a few kilobytes.
"""
import struct

IV = (0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
      0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19)
PERMUTATION = (2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8)
CHUNK_START, CHUNK_END, PARENT, ROOT, KEYED_HASH = 1, 2, 4, 8, 16
BLOCK_LEN, CHUNK_LEN = 64, 1024
MASK = 0xFFFFFFFF


def _rotr(x, n):
    return ((x >> n) | (x << (32 - n))) & MASK


def _g(s, a, b, c, d, x, y):
    s[a] = (s[a] + s[b] + x) & MASK
    s[d] = _rotr(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & MASK
    s[b] = _rotr(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b] + y) & MASK
    s[d] = _rotr(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & MASK
    s[b] = _rotr(s[b] ^ s[c], 7)


def compress(cv, block_words, counter, block_len, flags):
    s = list(cv) + list(IV[:4]) + [counter & MASK, (counter >> 32) & MASK, block_len, flags]
    m = list(block_words)
    for r in range(7):
        _g(s, 0, 4, 8, 12, m[0], m[1])
        _g(s, 1, 5, 9, 13, m[2], m[3])
        _g(s, 2, 6, 10, 14, m[4], m[5])
        _g(s, 3, 7, 11, 15, m[6], m[7])
        _g(s, 0, 5, 10, 15, m[8], m[9])
        _g(s, 1, 6, 11, 12, m[10], m[11])
        _g(s, 2, 7, 8, 13, m[12], m[13])
        _g(s, 3, 4, 9, 14, m[14], m[15])
        if r < 6:
            m = [m[i] for i in PERMUTATION]
    return [s[i] ^ s[i + 8] for i in range(8)] + [s[i + 8] ^ cv[i] for i in range(8)]


def _words(block):
    return struct.unpack("<16I", block.ljust(BLOCK_LEN, b"\0"))


def _chunk_output(key_words, chunk, counter, flags):
    """(cv, block_words, block_len, flags) of the chunk's last block, not yet compressed."""
    blocks = [chunk[i:i + BLOCK_LEN] for i in range(0, max(len(chunk), 1), BLOCK_LEN)] or [b""]
    cv = list(key_words)
    for i, block in enumerate(blocks):
        block_flags = flags | (CHUNK_START if i == 0 else 0)
        if i == len(blocks) - 1:
            return cv, _words(block), len(block), block_flags | CHUNK_END, counter
        cv = compress(cv, _words(block), counter, len(block), block_flags)[:8]


def _subtree(key_words, data, first_chunk, flags):
    """The not-yet-compressed output of the subtree over data (BLAKE3 tree split)."""
    if len(data) <= CHUNK_LEN:
        return _chunk_output(key_words, data, first_chunk, flags)
    chunks = (len(data) + CHUNK_LEN - 1) // CHUNK_LEN
    left_chunks = 1 << ((chunks - 1).bit_length() - 1)
    left = _cv(_subtree(key_words, data[:left_chunks * CHUNK_LEN], first_chunk, flags))
    right = _cv(_subtree(key_words, data[left_chunks * CHUNK_LEN:], first_chunk + left_chunks, flags))
    return list(key_words), tuple(left + right), BLOCK_LEN, flags | PARENT, 0


def _cv(output):
    cv, words, block_len, flags, counter = output
    return compress(cv, words, counter, block_len, flags)[:8]


def blake3(data, key=None):
    """BLAKE3 of data (32 bytes), keyed with a 32-byte key when given."""
    if key is None:
        key_words, flags = IV, 0
    else:
        assert len(key) == 32
        key_words, flags = struct.unpack("<8I", key), KEYED_HASH
    cv, words, block_len, out_flags, counter = _subtree(key_words, bytes(data), 0, flags)
    out = compress(cv, words, counter, block_len, out_flags | ROOT)[:8]
    return struct.pack("<8I", *out)
