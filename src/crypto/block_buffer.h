// The buffering shared by the block hashers (SHA-1, SHA-256, SHA-512, RIPEMD-160). Whole blocks are
// compressed straight from the caller's memory; only the bytes of an incomplete block are copied.
// Internal to src/crypto.
#ifndef ZORVANE_CRYPTO_BLOCK_BUFFER_H
#define ZORVANE_CRYPTO_BLOCK_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace crypto_detail {

// 0x80 followed by zeros: the padding of every hasher here, for blocks of up to 128 bytes.
inline constexpr unsigned char kPadBlock[128] = {0x80};

// Appends len bytes at data to a hasher holding `bytes` bytes so far, the incomplete block of which
// sits in buf. compress(p, n) compresses the n whole blocks at p. A length of 0 reads nothing.
template <size_t BlockSize, typename Compress>
inline void AbsorbBytes(unsigned char* buf, uint64_t& bytes, const unsigned char* data, size_t len,
                        Compress&& compress)
{
    size_t fill = bytes % BlockSize;
    if (fill != 0 && fill + len >= BlockSize) {
        const size_t take = BlockSize - fill;
        std::memcpy(buf + fill, data, take);
        bytes += take;
        data += take;
        len -= take;
        compress(buf, size_t{1});
        fill = 0;
    }
    if (len >= BlockSize) {
        const size_t blocks = len / BlockSize;
        compress(data, blocks);
        data += blocks * BlockSize;
        len -= blocks * BlockSize;
        bytes += uint64_t{blocks} * BlockSize;
    }
    if (len > 0) {
        std::memcpy(buf + fill, data, len);
        bytes += len;
    }
}

// How many pad bytes (0x80, then zeros) bring a count of `bytes` to BlockSize - LengthSize modulo
// BlockSize, so that the length field ends the last block: between 1 and BlockSize.
template <size_t BlockSize, size_t LengthSize>
constexpr size_t PadLength(uint64_t bytes)
{
    return 1 + (2 * BlockSize - LengthSize - 1 - bytes % BlockSize) % BlockSize;
}

} // namespace crypto_detail

#endif // ZORVANE_CRYPTO_BLOCK_BUFFER_H
