// The per-transaction signature-hash cache gives exactly the plain hash: over random
// transactions, every hash type, both fork-id settings, script codes with separators and
// truncated pushes, inputs out of range, and from many threads at once.
#include "script_test_fixture.h"

#include "script/sigcache.h"
#include "script/sighash.h"
#include "script/sighash_cache.h"
#include "script/sigchecker.h"
#include "script/script_flags.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace {

using namespace script_test;

// Takes one engine draw for each byte and keeps its low eight bits. The engine is passed by
// reference, so the helpers below share one stream and an extra draw anywhere changes all data
// drawn after it.
std::vector<unsigned char> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    return bytes;
}

uint256 RandomHash(std::mt19937& rng)
{
    uint256 h;
    const std::vector<unsigned char> bytes = RandomBytes(rng, 32);
    std::copy(bytes.begin(), bytes.end(), h.begin());
    return h;
}

// The modulus is nMaxSize + 1, so the length runs from 0 to nMaxSize inclusive and empty scripts
// occur. The bytes are arbitrary, so a script may end inside a push and need not parse.
CScript RandomScript(std::mt19937& rng, size_t nMaxSize)
{
    const std::vector<unsigned char> bytes = RandomBytes(rng, rng() % (nMaxSize + 1));
    return CScript(bytes.begin(), bytes.end());
}

CTransaction RandomTx(std::mt19937& rng, size_t nInputs, size_t nOutputs)
{
    CMutableTransaction mtx;
    // The cast keeps all 32 bits, so negative versions are hashed too.
    mtx.nVersion = static_cast<int32_t>(rng());
    mtx.nLockTime = rng();
    for (size_t i = 0; i < nInputs; i++) {
        // About a quarter of the prevout indexes and a third of the sequences are 0xffffffff,
        // values that a uniform draw would hardly ever give. The order in which these arguments
        // draw is unspecified, so a seed fixes the transaction for one compiler, not for all.
        CTxIn in(COutPoint(RandomHash(rng), rng() % 4 == 0 ? 0xffffffff : rng() % 50), RandomScript(rng, 40),
                 rng() % 3 == 0 ? 0xffffffff : rng());
        mtx.vin.push_back(in);
    }
    for (size_t i = 0; i < nOutputs; i++) {
        // Up to 300 bytes, so some scripts pass 252 bytes, where the compact length prefix grows
        // from one byte to three.
        mtx.vout.emplace_back(static_cast<CAmount>(rng() % 1000000), RandomScript(rng, 300));
    }
    return CTransaction(mtx);
}

// Script codes that stress the written form: separators at the ends and in between, a separator
// byte inside a push, a truncated push, an empty code and a long one.
std::vector<CScript> ScriptCodes(std::mt19937& rng)
{
    // The positions matter: the tests below take index 0 as the empty code and index 4 as the
    // pay-to-pubkey-hash form, so new cases belong at the end.
    std::vector<CScript> codes = {
        CScript(),
        CScript() << OP_CODESEPARATOR,
        CScript() << OP_CODESEPARATOR << OP_DUP << OP_CODESEPARATOR << OP_CHECKSIG << OP_CODESEPARATOR,
        CScript() << std::vector<unsigned char>{0xab, 0xab} << OP_CHECKSIG,
        CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x11) << OP_EQUALVERIFY << OP_CHECKSIG,
    };
    // 0x4c is OP_PUSHDATA1 and announces 0x30 = 48 bytes, but only two follow, so parsing stops
    // inside the push.
    const std::vector<unsigned char> truncated = {OP_DUP, 0x4c, 0x30, 0x01, 0x02};
    // Built from the raw range, because << on a vector would wrap the bytes in a valid push.
    codes.emplace_back(truncated.begin(), truncated.end());
    codes.push_back(RandomScript(rng, 600));
    codes.push_back(RandomScript(rng, 30));
    return codes;
}

TEST(SigHashCache, MatchesThePlainHashForEveryHashType)
{
    std::mt19937 rng(20261219);
    // Input counts below, at and well above the size where the node starts to use the cache; the
    // output counts reach SIGHASH_SINGLE with and without its output.
    const size_t inputCounts[] = {0, 1, 2, 3, 4, 5, 17, 64};
    int nCompared = 0;
    for (size_t nInputs : inputCounts) {
        for (size_t nOutputs : {0, 1, 3, 70}) {
            const CTransaction tx = RandomTx(rng, nInputs, nOutputs);
            // One cache serves all hash types, flags and script codes of this transaction, so a
            // stored part that wrongly depended on an earlier call would show as a mismatch.
            const SigHashCache cache(tx);
            const std::vector<CScript> codes = ScriptCodes(rng);
            for (int nHashType = 0; nHashType < 256; nHashType++) {
                for (int flags : {0, static_cast<int>(SCRIPT_ENABLE_SIGHASH_FORKID)}) {
                    // Every input when few, a sample when many; always one past the last.
                    for (unsigned int nIn = 0; nIn <= nInputs; nIn += nInputs > 5 ? 1 + rng() % 7 : 1) {
                        const CScript& code = codes[rng() % codes.size()];
                        ASSERT_EQ(cache.Hash(code, nIn, nHashType, flags), SignatureHash(code, tx, nIn, nHashType, flags))
                            << "inputs " << nInputs << " outputs " << nOutputs << " nIn " << nIn << " type "
                            << nHashType << " flags " << flags;
                        ++nCompared;
                    }
                    // Without the zero case, nInputs - 1 would wrap around. With no inputs, index
                    // 0 is itself out of range. The sampling above can step over the last input,
                    // so it is checked here on its own, with the empty code.
                    const unsigned int nLast = nInputs == 0 ? 0 : static_cast<unsigned int>(nInputs - 1);
                    ASSERT_EQ(cache.Hash(codes[0], nLast, nHashType, flags),
                              SignatureHash(codes[0], tx, nLast, nHashType, flags));
                }
            }
        }
    }
    // Guards against loops that silently shrink. Up to five inputs give 21 indexes, times 4 output
    // counts and 512 type and flag pairs, or 43008. The two larger sizes add at least 3 + 10
    // indexes, or 26624 more, whatever the random steps are.
    EXPECT_GT(nCompared, 50000);
}

TEST(SigHashCache, ThreadsSharingOneCacheGetThePlainHashes)
{
    std::mt19937 rng(7);
    const CTransaction tx = RandomTx(rng, 200, 5);
    const CScript code = ScriptCodes(rng)[4];
    // Computed on one thread without the cache, so the threads below only read it.
    std::vector<uint256> expected;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        expected.push_back(SignatureHash(code, tx, i, SIGHASH_ALL | SIGHASH_FORKID, SCRIPT_ENABLE_SIGHASH_FORKID));
    }
    for (int round = 0; round < 5; round++) {
        // A fresh cache each round, so the threads race to build it.
        const SigHashCache cache(tx);
        std::vector<std::thread> threads;
        // One int for each thread, so no two threads write the same element and no lock is needed.
        // The counts are read only after the joins.
        std::vector<int> mismatches(8, 0);
        for (int t = 0; t < 8; t++) {
            threads.emplace_back([&, t] {
                for (unsigned int k = 0; k < tx.vin.size(); k++) {
                    // 7 and 200 have no common factor, so each thread visits every input exactly
                    // once. The starts differ by 31: thread 2 begins 62, 69, 76, so the threads
                    // ask for different inputs at the same time.
                    const unsigned int i = (k * 7 + static_cast<unsigned int>(t) * 31) % tx.vin.size();
                    const uint256 h = cache.Hash(code, i, SIGHASH_ALL | SIGHASH_FORKID, SCRIPT_ENABLE_SIGHASH_FORKID);
                    if (h != expected[i]) mismatches[t]++;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < 8; t++) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

TEST(SigHashCache, CheckerWithTheCacheAcceptsAndRefusesAsWithout)
{
    std::mt19937 rng(99);
    const CTransaction tx = RandomTx(rng, 6, 2);
    const CKey& key = TestKey(1);
    const CPubKey pub = key.GetPubKey();
    const std::vector<unsigned char> vchPub(pub.begin(), pub.end());
    const CScript code = CScript() << vchPub << OP_CHECKSIG;
    const int nHashType = SIGHASH_ALL | SIGHASH_FORKID;
    std::vector<unsigned char> sig;
    // Only input 3 is signed, over the digest with the fork id mixed in. The checker expects the
    // hash type as one more byte after the signature, which the next line appends.
    ASSERT_TRUE(key.Sign(SignatureHash(code, tx, 3, nHashType, SCRIPT_ENABLE_SIGHASH_FORKID), sig));
    sig.push_back(static_cast<unsigned char>(nHashType));

    const SigHashCache cache(tx);
    // Index 6 is one past the last of the six inputs, so the checkers are also compared on a
    // request out of range.
    for (unsigned int nIn = 0; nIn < 7; nIn++) {
        for (int flags : {0, static_cast<int>(SCRIPT_ENABLE_SIGHASH_FORKID)}) {
            const bool plain = TransactionSignatureChecker(&tx, nIn).CheckSig(sig, vchPub, code, flags);
            EXPECT_EQ(TransactionSignatureChecker(&tx, nIn, &cache).CheckSig(sig, vchPub, code, flags), plain);
            // The false argument means that a verified signature is not stored, so this test
            // leaves no entry in the process-wide signature cache.
            EXPECT_EQ(CachingTransactionSignatureChecker(&tx, nIn, false, &cache).CheckSig(sig, vchPub, code, flags),
                      plain);
            // Agreement alone would also hold if all three checkers refused everything. Without
            // the flag the same type byte is hashed unmixed, giving another digest, so even input
            // 3 is refused then.
            EXPECT_EQ(plain, nIn == 3 && flags != 0) << nIn << " " << flags;
        }
    }
}

} // namespace
