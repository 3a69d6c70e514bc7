#include "mining/nonce_scan.h"

#include "compat/endian.h"
#include "crypto/scrypt.h"
#include "crypto/x11/x11.h"

#include <cstring>

namespace {
constexpr size_t NONCE_OFFSET = 76;
constexpr size_t MIDSTATE_BYTES = 64;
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
        if ((nNonce & 0xff) == 0) break;
    }
    header.nNonce = nNonce;
    return false;
}
