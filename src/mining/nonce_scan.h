// The hashing of a header being mined: the proof-of-work hash of its version's algorithm (as
// CBaseBlockHeader::GetPoWHash gives it) over the 80 header bytes with only the nonce changing, in
// batches that end on a 256-nonce boundary. No lock, no allocation inside a batch.
#ifndef ZORVANE_MINING_NONCE_SCAN_H
#define ZORVANE_MINING_NONCE_SCAN_H

#include "crypto/sha256.h"
#include "primitives/block.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <functional>
#include <vector>

// Hashes one header, set at construction, under any nonce. For SHA256D the first 64 bytes are
// compressed once. One thread at a time; scrypt keeps a scratchpad of its own.
class CHeaderHasher
{
public:
    explicit CHeaderHasher(const CBaseBlockHeader& header);

    // The proof-of-work hash of the header with nNonce in place of its own.
    uint256 Hash(uint32_t nNonce);

private:
    enum class Algo { SHA256D, SCRYPT, X11 };
    Algo algo;
    unsigned char bytes[CBaseBlockHeader::SIZE];
    CSHA256 midstate;
    std::vector<unsigned char> scratchpad;
};

// Tries the nonces from header.nNonce up. True as soon as one gives a hash at or below target:
// header.nNonce is that nonce and hashOut its hash. False once the nonce's low 8 bits became 0
// (256 nonces from a boundary; 0 after 0xffffffff): header.nNonce is the next one to try.
bool ScanNonceBatch(CBlockHeader& header, const arith_uint256& target, uint256& hashOut);

// Searches the header's whole nonce space with nThreads threads (at least one), each taking an
// equal share in 256-nonce batches; the first thread to find a nonce whose hash is at or below
// target wins and the others stop after their batch. True with header.nNonce that nonce; false,
// with the header unchanged, when no nonce meets the target or when fStop (called between
// batches from every thread, so it must be thread-safe) returned true. Returns once all threads
// have ended.
bool ScanAllNonces(CBlockHeader& header, const arith_uint256& target, unsigned int nThreads,
                   const std::function<bool()>& fStop);

#endif // ZORVANE_MINING_NONCE_SCAN_H
