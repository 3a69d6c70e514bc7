// The nonce batches of the miners against the proof-of-work hash of the header itself.
#include "chain/header_tree.h"

#include "mining/nonce_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Every field but the version bits and the nonce is fixed, so the hashes, and with them the
// winning nonces, are the same on every run.
CBlockHeader HeaderOf(int32_t algoBits, uint32_t nNonce = 0)
{
    CBlockHeader header;
    header.nVersion = headertree::MakeVersion(algoBits);
    header.hashPrevBlock = uint256S("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    header.hashMerkleRoot = uint256S("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    header.nTime = 1500000000;
    header.nBits = 0x1e100000;
    header.nNonce = nNonce;
    return header;
}

const int32_t kAlgoBits[] = {BLOCK_VERSION_SHA256D, 0, BLOCK_VERSION_X11};

// The reference for the scans: it hashes the whole header afresh. The header is taken by value, so
// the caller's nonce stays as it was.
uint256 PowHashWithNonce(CBlockHeader header, uint32_t nNonce)
{
    header.nNonce = nNonce;
    return header.GetPoWHash();
}

} // namespace

TEST(NonceScan, HasherGivesTheHeadersOwnProofOfWorkHash)
{
    for (int32_t algoBits : kAlgoBits) {
        const CBlockHeader header = HeaderOf(algoBits, 12345);
        CHeaderHasher hasher(header);
        // One hasher serves all the nonces, so state left over from an earlier call would show.
        // 255 and 256 straddle a byte carry, and 0x12345678 has four different bytes, which
        // exposes a wrong byte order.
        for (uint32_t nNonce : {0u, 1u, 255u, 256u, 0x12345678u, 0xffffffffu}) {
            EXPECT_EQ(hasher.Hash(nNonce), PowHashWithNonce(header, nNonce)) << algoBits << " " << nNonce;
        }
    }
}

TEST(NonceScan, BatchEndsOnTheNext256Boundary)
{
    // Only an all-zero hash could meet a target of 0, so each batch runs to its end.
    const arith_uint256 never(0);
    uint256 hash;
    CBlockHeader header = HeaderOf(BLOCK_VERSION_SHA256D, 5);
    EXPECT_FALSE(ScanNonceBatch(header, never, hash));
    EXPECT_EQ(header.nNonce, 256u);
    EXPECT_FALSE(ScanNonceBatch(header, never, hash));
    EXPECT_EQ(header.nNonce, 512u);
    // The last batch wraps to 0.
    header.nNonce = 0xffffff00;
    EXPECT_FALSE(ScanNonceBatch(header, never, hash));
    EXPECT_EQ(header.nNonce, 0u);
}

TEST(NonceScan, FindsTheFirstNonceAtOrBelowTheTarget)
{
    // About one hash in sixteen meets 2^252; a target equal to a hash is met too.
    const arith_uint256 target = arith_uint256(1) << 252;
    for (int32_t algoBits : kAlgoBits) {
        CBlockHeader header = HeaderOf(algoBits, 3);
        uint32_t nExpected = 3;
        while (UintToArith256(PowHashWithNonce(header, nExpected)) > target) nExpected++;
        // One batch from nonce 3 stops at 256, so the scan below can succeed only if the first
        // winner lies before that.
        ASSERT_LT(nExpected, 256u) << algoBits;

        uint256 hash;
        ASSERT_TRUE(ScanNonceBatch(header, target, hash)) << algoBits;
        EXPECT_EQ(header.nNonce, nExpected);
        EXPECT_EQ(hash, header.GetPoWHash());

        // Starting on the winner itself, with its own hash as the target, checks that the starting
        // nonce is tried and that the comparison includes equality.
        CBlockHeader exact = HeaderOf(algoBits, nExpected);
        EXPECT_TRUE(ScanNonceBatch(exact, UintToArith256(exact.GetPoWHash()), hash));
        EXPECT_EQ(exact.nNonce, nExpected);
    }
}

TEST(NonceScan, AllNoncesOnSeveralThreadsFindAWinnerOrStop)
{
    // About one hash in sixteen meets 2^252: every share holds winners.
    const arith_uint256 target = arith_uint256(1) << 252;
    for (int32_t algoBits : kAlgoBits) {
        for (unsigned int nThreads : {0u, 1u, 3u, 8u}) {
            CBlockHeader header = HeaderOf(algoBits, 77);
            // Atomic because the scanning threads share the callback. It counts from 1 upwards, so
            // the answer below is never true and only a winner ends the search.
            std::atomic<int> nStopQuestions{0};
            ASSERT_TRUE(ScanAllNonces(header, target, nThreads, [&] { return ++nStopQuestions < 0; }))
                << algoBits << " " << nThreads;
            // With several threads the winner may come from any share, so only its validity is
            // checked.
            EXPECT_LE(UintToArith256(header.GetPoWHash()), target) << algoBits << " " << nThreads;
            // One thread searches from 0: the first winner there.
            if (nThreads <= 1) {
                uint32_t nFirst = 0;
                while (UintToArith256(PowHashWithNonce(header, nFirst)) > target) nFirst++;
                EXPECT_EQ(header.nNonce, nFirst);
            }
            EXPECT_GE(nStopQuestions.load(), 1);
        }
    }

    // Asked to stop, every thread ends after its batch: no winner, the header unchanged.
    CBlockHeader header = HeaderOf(BLOCK_VERSION_SHA256D, 77);
    std::atomic<int> nStopQuestions{0};
    EXPECT_FALSE(ScanAllNonces(header, arith_uint256(0), 4, [&] { return ++nStopQuestions > 8; }));
    EXPECT_EQ(header.nNonce, 77u);
    // Questions 1 to 8 answer false and later ones true. Each of the four threads can then ask
    // once more before it ends, which gives at most 12.
    EXPECT_LE(nStopQuestions.load(), 8 + 4);
}
