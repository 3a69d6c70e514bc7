/*
 * Computes the proof-of-work hash of a header while only its nonce changes, and searches nonces
 * with it. CHeaderHasher picks the algorithm and does the reusable work when constructed.
 * ScanNonceBatch tries a short run for a caller that has to look around between runs, while
 * ScanAllNonces divides the whole space among threads that report through one SharedSearch. Each
 * scan builds its own hasher, because Hash writes the nonce into the hasher's buffer.
 */
#include "mining/nonce_scan.h"

#include "compat/endian.h"
#include "crypto/scrypt.h"
#include "crypto/x11/x11.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// The four nonce bytes are the last of the header: 76 + 4 = 80.
constexpr size_t NONCE_OFFSET = 76;
// SHA-256 consumes 64-byte blocks and the nonce lies beyond the first one, so the state after that
// block is the same for every nonce.
constexpr size_t MIDSTATE_BYTES = 64;
constexpr uint64_t NONCE_COUNT = uint64_t{1} << 32;
constexpr uint64_t BATCH_NONCES = 256;

// What the threads of one search share: the winner's nonce, and whether the search is over.
struct SharedSearch {
    // Polled without the mutex; fFound and nNonce are written under it and read after the threads
    // were joined.
    std::atomic<bool> fDone{false};
    std::mutex mutex;
    bool fFound = false;
    uint32_t nNonce = 0;
};

// One thread's share of the search: nonces first..last-1.
void ScanShare(const CBlockHeader& header, const arith_uint256& target, uint64_t first, uint64_t last,
               const std::function<bool()>& fStop, SharedSearch& search)
{
    CHeaderHasher hasher(header);
    for (uint64_t batch = first; batch < last; batch += BATCH_NONCES) {
        if (search.fDone.load(std::memory_order_relaxed) || fStop()) return;
        const uint64_t end = std::min(last, batch + BATCH_NONCES);
        for (uint64_t n = batch; n < end; n++) {
            // The counter has 64 bits because the end of the last share, 2^32, would be 0 in 32
            // bits and the loop would not run.
            const uint32_t nNonce = static_cast<uint32_t>(n);
            if (UintToArith256(hasher.Hash(nNonce)) <= target) {
                std::lock_guard<std::mutex> lock(search.mutex);
                // Several threads can succeed in the same batch. The first to get the lock wins,
                // so the nonce is not necessarily the lowest that meets the target.
                if (!search.fFound) {
                    search.fFound = true;
                    search.nNonce = nNonce;
                }
                search.fDone = true;
                return;
            }
        }
    }
}

} // namespace

CHeaderHasher::CHeaderHasher(const CBaseBlockHeader& header)
{
    header.GetHeaderBytes(bytes);
    switch (header.nVersion & BLOCK_VERSION_ALGO) {
    case BLOCK_VERSION_SHA256D:
        algo = Algo::SHA256D;
        midstate.Write(bytes, MIDSTATE_BYTES);
        break;
    case BLOCK_VERSION_X11:
        algo = Algo::X11;
        break;
    // Versions with any other algorithm bits are hashed with scrypt too.
    default:
        algo = Algo::SCRYPT;
        scratchpad.resize(SCRYPT_SCRATCHPAD_SIZE);
        break;
    }
}

uint256 CHeaderHasher::Hash(uint32_t nNonce)
{
    WriteLE32(bytes + NONCE_OFFSET, nNonce);
    uint256 result;
    switch (algo) {
    case Algo::SHA256D: {
        unsigned char once[CSHA256::OUTPUT_SIZE];
        // Works on a copy, so the stored midstate serves the next nonce; only the last 80 - 64 =
        // 16 bytes are still to be hashed.
        CSHA256(midstate).Write(bytes + MIDSTATE_BYTES, CBaseBlockHeader::SIZE - MIDSTATE_BYTES).Finalize(once);
        CSHA256().Write(once, sizeof(once)).Finalize(result.begin());
        break;
    }
    case Algo::X11:
        result = HashX11(bytes, bytes + CBaseBlockHeader::SIZE);
        break;
    case Algo::SCRYPT:
        ScryptHashWithScratchpad(bytes, result.begin(), scratchpad.data());
        break;
    }
    return result;
}

bool ScanNonceBatch(CBlockHeader& header, const arith_uint256& target, uint256& hashOut)
{
    CHeaderHasher hasher(header);
    uint32_t nNonce = header.nNonce;
    while (true) {
        const uint256 hash = hasher.Hash(nNonce);
        if (UintToArith256(hash) <= target) {
            header.nNonce = nNonce;
            hashOut = hash;
            return true;
        }
        ++nNonce;
        // Starting at 0x1f0, the loop tries the 16 nonces up to 0x1ff and stops with 0x200 as the
        // next one.
        if ((nNonce & 0xff) == 0) break;
    }
    header.nNonce = nNonce;
    return false;
}

bool ScanAllNonces(CBlockHeader& header, const arith_uint256& target, unsigned int nThreads,
                   const std::function<bool()>& fStop)
{
    nThreads = std::max(1u, nThreads);
    // Rounded up so that the shares cover the whole space: three threads get 1431655766 nonces
    // each, except the last, whose share is cut to 1431655764.
    const uint64_t nShare = (NONCE_COUNT + nThreads - 1) / nThreads;
    SharedSearch search;
    std::vector<std::thread> threads;
    threads.reserve(nThreads - 1);
    // The calling thread takes the first share, and the shares of threads that could not start.
    uint64_t nStartedUpTo = nShare;
    for (uint64_t first = nShare; first < NONCE_COUNT; first += nShare) {
        const uint64_t last = std::min(NONCE_COUNT, first + nShare);
        try {
            threads.emplace_back(ScanShare, std::cref(header), std::cref(target), first, last, std::cref(fStop),
                                 std::ref(search));
        } catch (const std::system_error&) {
            // Letting the exception out would destroy threads that are still joinable, which
            // terminates the process. The calling thread scans the rest instead.
            break;
        }
        nStartedUpTo = last;
    }
    ScanShare(header, target, 0, nShare, fStop, search);
    // Returns at once when the search is already over.
    if (nStartedUpTo < NONCE_COUNT) ScanShare(header, target, nStartedUpTo, NONCE_COUNT, fStop, search);
    // The threads hold references to the arguments and to search, so they must end before this
    // function does and before the result is read.
    for (std::thread& thread : threads) thread.join();
    if (!search.fFound) return false;
    header.nNonce = search.nNonce;
    return true;
}
