// Helpers shared by the hasher tests: hex text of digests, and the checks that every incremental
// hasher must pass (any split of the message gives the digest of one Write).
#ifndef ZORVANE_TEST_UNIT_CRYPTO_HASH_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_CRYPTO_HASH_TEST_UTIL_H

#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace hash_test {

inline std::string Hex(const unsigned char* p, size_t n) { return HexEncode(p, p + n); }

inline std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<unsigned char> FromHex(const std::string& hex) { return ParseHex(hex); }

inline std::vector<unsigned char> RandomBytes(std::mt19937_64& rng, size_t n)
{
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

// Digest of data in one Write, as hex.
template <typename Hasher>
std::string DigestHex(const unsigned char* data, size_t len)
{
    unsigned char out[Hasher::OUTPUT_SIZE];
    Hasher().Write(data, len).Finalize(out);
    return Hex(out, sizeof(out));
}
template <typename Hasher>
std::string DigestHex(const std::vector<unsigned char>& data)
{
    return DigestHex<Hasher>(data.data(), data.size());
}

// One million 'a' (the long FIPS 180-4 example), written in pieces of 1000 bytes.
template <typename Hasher>
std::string MillionAHex()
{
    const std::vector<unsigned char> piece(1000, 'a');
    Hasher h;
    for (int i = 0; i < 1000; ++i) h.Write(piece.data(), piece.size());
    unsigned char out[Hasher::OUTPUT_SIZE];
    h.Finalize(out);
    return Hex(out, sizeof(out));
}

// Lengths around every block and padding boundary, each hashed whole and in pieces: single bytes,
// pieces that end inside a block, pieces that start inside one and span several, empty Writes.
template <typename Hasher, size_t BlockSize>
void ExpectSplitsAgree()
{
    std::mt19937_64 rng(BlockSize);
    const std::vector<unsigned char> msg = RandomBytes(rng, 5 * BlockSize + 7);
    for (size_t len = 0; len <= msg.size(); ++len) {
        const std::string whole = DigestHex<Hasher>(msg.data(), len);
        Hasher bytewise;
        for (size_t i = 0; i < len; ++i) bytewise.Write(msg.data() + i, 1).Write(nullptr, 0);
        Hasher pieces;
        for (size_t pos = 0, step = 1; pos < len; pos += step, step = step * 3 + 5) {
            pieces.Write(msg.data() + pos, std::min(step, len - pos));
        }
        unsigned char a[Hasher::OUTPUT_SIZE], b[Hasher::OUTPUT_SIZE];
        bytewise.Finalize(a);
        pieces.Finalize(b);
        ASSERT_EQ(Hex(a, sizeof(a)), whole) << "bytewise, length " << len;
        ASSERT_EQ(Hex(b, sizeof(b)), whole) << "pieces, length " << len;
    }
}

// Finalize does not reset: a second Finalize covers the padded message and the new bytes, and
// Reset brings back the digest of a fresh hasher. abc_padding is the padding and length of "abc".
template <typename Hasher>
void ExpectFinalizeDoesNotReset(const std::vector<unsigned char>& abc_padding)
{
    const std::vector<unsigned char> abc = Bytes("abc"), more = Bytes("more");
    Hasher h;
    unsigned char first[Hasher::OUTPUT_SIZE], second[Hasher::OUTPUT_SIZE], again[Hasher::OUTPUT_SIZE];
    h.Write(abc.data(), abc.size()).Finalize(first);
    EXPECT_EQ(Hex(first, sizeof(first)), DigestHex<Hasher>(abc));
    h.Write(more.data(), more.size()).Finalize(second);
    std::vector<unsigned char> continued = abc;
    continued.insert(continued.end(), abc_padding.begin(), abc_padding.end());
    continued.insert(continued.end(), more.begin(), more.end());
    EXPECT_EQ(Hex(second, sizeof(second)), DigestHex<Hasher>(continued));
    EXPECT_NE(Hex(second, sizeof(second)), DigestHex<Hasher>(more));
    h.Reset().Write(abc.data(), abc.size()).Finalize(again);
    EXPECT_EQ(Hex(again, sizeof(again)), Hex(first, sizeof(first)));
}

// The padding a block hasher appends to a 3-byte message: 0x80, zeros, and the bit length 24 in a
// field of length_size bytes, big- or little-endian.
inline std::vector<unsigned char> ThreeBytePadding(size_t block_size, size_t length_size, bool big_endian)
{
    std::vector<unsigned char> pad(block_size - 3, 0);
    pad[0] = 0x80;
    pad[big_endian ? pad.size() - 1 : pad.size() - length_size] = 24;
    return pad;
}

} // namespace hash_test

#endif // ZORVANE_TEST_UNIT_CRYPTO_HASH_TEST_UTIL_H
