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

#endif // ZORVANE_MINING_NONCE_SCAN_H
