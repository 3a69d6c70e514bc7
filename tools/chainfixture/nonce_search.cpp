/*
 * Searches for the smallest nonce that brings a header's hash down to a target, and checks headers
 * that already carry their nonce. The workers share two atomics: a counter that hands out ranges
 * of nonces and the lowest hit so far. Everything else they write, the header bytes and the
 * hasher, is their own. The result is read only after all threads have joined, when each range
 * that could hold a lower hit has been searched.
 */
#include "chainfixture/nonce_search.h"

#include "compat/endian.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "crypto/x11/x11.h"
#include "serialize/arith_uint256.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace chainfixture {
namespace {

// Nonces a thread takes at a time: small enough that a find stops the others soon, large enough
// that the shared counter costs nothing next to the hashing.
constexpr uint64_t CHUNK = 256;
// The nonce is the last field of the header, after version, previous hash, merkle root, time and
// bits: 4 + 32 + 32 + 4 + 4 = 76.
constexpr size_t NONCE_OFFSET = 76;

// Expands the compact form: 0x207fffff becomes 0x7fffff followed by 29 zero bytes. Zero sets
// neither flag, so it has a test of its own.
arith_uint256 TargetOf(uint32_t nBits)
{
    bool fNegative = false;
    bool fOverflow = false;
    arith_uint256 target;
    target.SetCompact(nBits, &fNegative, &fOverflow);
    if (fNegative || fOverflow || target == 0) throw std::invalid_argument("invalid compact target");
    return target;
}

// Hashes one 80-byte header buffer; keeps a scrypt scratchpad of its own.
class HeaderHasher
{
public:
    explicit HeaderHasher(PowHash hash) : m_hash(hash)
    {
        if (m_hash == PowHash::SCRYPT) m_scratchpad.resize(SCRYPT_SCRATCHPAD_SIZE);
    }

    uint256 operator()(const unsigned char* header)
    {
        switch (m_hash) {
        case PowHash::SHA256D:
            return Hash(header, header + CBaseBlockHeader::SIZE);
        case PowHash::X11:
            return HashX11(header, header + CBaseBlockHeader::SIZE);
        case PowHash::SCRYPT:
            break;
        }
        uint256 result;
        ScryptHashWithScratchpad(header, result.begin(), m_scratchpad.data());
        return result;
    }

private:
    PowHash m_hash;
    std::vector<unsigned char> m_scratchpad;
};

} // namespace

PowHash PowHashOfVersion(int32_t nVersion)
{
    switch (nVersion & BLOCK_VERSION_ALGO) {
    case BLOCK_VERSION_SHA256D:
        return PowHash::SHA256D;
    case BLOCK_VERSION_X11:
        return PowHash::X11;
    default:
        return PowHash::SCRYPT;
    }
}

const char* PowHashName(PowHash hash)
{
    switch (hash) {
    case PowHash::SHA256D:
        return "sha256d";
    case PowHash::X11:
        return "x11";
    case PowHash::SCRYPT:
        break;
    }
    return "scrypt";
}

std::optional<uint32_t> FindNonce(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits, unsigned nThreads)
{
    const arith_uint256 target = TargetOf(nBits);
    unsigned char base[CBaseBlockHeader::SIZE];
    header.GetHeaderBytes(base);

    // One past the largest nonce. With 64-bit counters the shared counter can run past the end
    // without wrapping to 0.
    constexpr uint64_t NONE = uint64_t{1} << 32;
    std::atomic<uint64_t> nextChunk{header.nNonce};
    std::atomic<uint64_t> best{NONE};

    auto worker = [&]() {
        HeaderHasher hasher(hash);
        unsigned char bytes[CBaseBlockHeader::SIZE];
        std::copy(base, base + sizeof(base), bytes);
        for (;;) {
            const uint64_t first = nextChunk.fetch_add(CHUNK);
            // best starts at NONE, so this also ends the worker when the nonce space is used up.
            if (first >= best.load()) return;
            // The start need not be a multiple of CHUNK: from 0xffffff80 only 128 nonces remain.
            const uint64_t last = std::min(first + CHUNK, NONE);
            // A stale best costs only some extra hashes here; the exchange below decides the
            // result.
            for (uint64_t n = first; n < last && n < best.load(std::memory_order_relaxed); n++) {
                WriteLE32(bytes + NONCE_OFFSET, static_cast<uint32_t>(n));
                if (UintToArith256(hasher(bytes)) > target) continue;
                uint64_t seen = best.load();
                // A failed exchange reloads seen, so the loop ends once n is stored or a lower
                // nonce is already there.
                while (n < seen && !best.compare_exchange_weak(seen, n)) {
                }
                break;
            }
        }
    };

    std::vector<std::thread> threads;
    // The calling thread is a worker too, so nThreads of 0 or 1 starts no other.
    for (unsigned i = 1; i < std::max(nThreads, 1u); i++) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();

    if (best.load() == NONE) return std::nullopt;
    return static_cast<uint32_t>(best.load());
}

bool MeetsTarget(const CBaseBlockHeader& header, PowHash hash, uint32_t nBits)
{
    arith_uint256 target;
    try {
        target = TargetOf(nBits);
    } catch (const std::invalid_argument&) {
        return false;
    }
    unsigned char bytes[CBaseBlockHeader::SIZE];
    header.GetHeaderBytes(bytes);
    HeaderHasher hasher(hash);
    return UintToArith256(hasher(bytes)) <= target;
}

} // namespace chainfixture
