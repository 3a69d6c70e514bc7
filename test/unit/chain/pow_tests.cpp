/*
 * Tests the proof-of-work rules: which algorithm a header version selects, whether a hash or a
 * merged-mining proof meets its target, how much work a block adds to its chain, and when too many
 * blocks of one algorithm in a row are refused. Expected values come from small models kept here,
 * which compute hashes and work separately from the functions under test. Work and streak tests
 * build header trees with chosen heights, versions, bits and times, then query single entries.
 * Merged-mined headers must be built in a fixed order, because the proof commits to the finished
 * header hash.
 */
#include "chain/pow.h"

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "crypto/x11/x11.h"

#include "chain/auxpow_builder.h"
#include "chain/chain_test_util.h"
#include "chain/header_tree.h"
#include "chain/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using auxpowtest::AttachAuxPow;
using auxpowtest::BuildAuxPow;
using auxpowtest::FillHash;
using auxpowtest::MineParent;
using chaintest::MERGED_VERSION;
using chaintest::Main;
using chaintest::Regtest;
using chaintest::Target;
using headertree::HeaderSpec;
using headertree::HeaderTree;
using headertree::MakeVersion;

namespace {


// The exponent 0x20 shifts the mantissa 0x7fffff left by 8 * (32 - 3) = 232 bits, which puts the
// target just under 2^255.
constexpr uint32_t EASY_BITS = 0x207fffff;  // about half of all hashes meet it

// 2^256 / (target + 1), the model of a target's work.
arith_uint256 ModelWork(uint32_t nBits)
{
    const arith_uint256 t = Target(nBits);
    // 2^256 itself does not fit in 256 bits, so the quotient is taken of 2^256 - (t + 1), which is
    // ~t, and the missing 1 is added afterwards. For t = 1 this gives (2^256 - 2) / 2 + 1 = 2^255.
    // A target of all ones would make the divisor wrap to 0.
    return (~t / (t + 1)) + 1;
}

// Lets a 256-bit model value be compared with the big-number results of the work functions.
CBigNum Big(const arith_uint256& a) { return CBigNum(ArithToUint256(a)); }

// Apart from the three arguments the fields are constant, so a given version, nonce and bits
// produce the same hashes on each run and the nonce searches below are repeatable.
CBlockHeader Header(int32_t version, uint32_t nonce, uint32_t bits = EASY_BITS)
{
    CBlockHeader h;
    h.nVersion = version;
    h.hashPrevBlock = FillHash(10);
    h.hashMerkleRoot = FillHash(11);
    h.nTime = 1600000000;
    h.nBits = bits;
    h.nNonce = nonce;
    return h;
}

// Recomputes the proof-of-work hash from the serialized header without using the check under test.
// Anything other than SHA256D and X11 falls through to scrypt, ALGO_AUXPOW included, so callers
// pass only the three plain algorithms.
uint256 HeaderHashBy(const CBlockHeader& h, int algo)
{
    unsigned char bytes[CBaseBlockHeader::SIZE];
    h.GetHeaderBytes(bytes);
    switch (algo) {
    case ALGO_SHA256D: return Hash(bytes, bytes + sizeof(bytes));
    case ALGO_X11: return HashX11(bytes, bytes + sizeof(bytes));
    default: return ScryptPowHash(bytes);
    }
}

TEST(PowAlgoTest, VersionAlgorithms)
{
    // Of the bits 0x200, 0x400 and 0x800, only 0x200 alone means SHA256D and only 0x400 alone
    // means X11; the other combinations fall back to scrypt. Other bits do not matter: 0xfffff5ff
    // has 0x400 set but neither 0x200 nor 0x800, so it is X11 even as a negative version.
    const struct {
        int32_t version;
        int algo;
    } cases[] = {{0, ALGO_SCRYPT},          {1, ALGO_SCRYPT},          {0x200, ALGO_SHA256D},
                 {0x300, ALGO_SHA256D},     {0x400, ALGO_X11},         {0x500, ALGO_X11},
                 {0x600, ALGO_SCRYPT},      {0x800, ALGO_SCRYPT},      {0xC00, ALGO_SCRYPT},
                 {0xE00, ALGO_SCRYPT},      {0x20000200, ALGO_SHA256D}, {MERGED_VERSION, ALGO_SHA256D},
                 {0x20000000, ALGO_SCRYPT}, {static_cast<int32_t>(0xfffff5ff), ALGO_X11}};
    for (const auto& c : cases) EXPECT_EQ(GetVersionAlgo(c.version), c.algo) << std::hex << c.version;

    // The height decides whether a merged-mined version counts as an algorithm of its own: the
    // same version is SHA256D one block below the merged-mining height and ALGO_AUXPOW at it.
    const Consensus::Params& main = Main();
    const int aux = main.nAuxPowAlgoHeight;
    EXPECT_EQ(GetAlgoOfHeader(MERGED_VERSION, aux, main), ALGO_AUXPOW);
    EXPECT_EQ(GetAlgoOfHeader(MERGED_VERSION, aux - 1, main), ALGO_SHA256D);
    EXPECT_EQ(GetAlgoOfHeader(0x20000200, aux, main), ALGO_SHA256D);
    EXPECT_EQ(GetAlgoOfHeader(0x20000500, aux, main), ALGO_X11);     // the flag on X11 is no merged SHA256D
    EXPECT_EQ(GetAlgoOfHeader(0x20000100, aux, main), ALGO_SCRYPT);
    EXPECT_EQ(GetAlgoOfHeader(0x20000400, 5, main), ALGO_X11);
    EXPECT_EQ(GetAlgoOfHeader(MERGED_VERSION, 1, Regtest()), ALGO_AUXPOW);
}

TEST(CheckProofOfWorkTest, BitsOutsideTheAllowedRangeFail)
{
    const Consensus::Params& main = Main();
    const uint32_t mainLimitBits = UintToArith256(main.powLimit).GetCompact();
    // The hash passed for these is zero, which would meet any target, so a refusal can only come
    // from the range check on the bits. 0x04923456 has the sign bit 0x800000 set in its mantissa,
    // and 0x23000001 means 1 shifted left by 256 bits, which no longer fits.
    const struct {
        const char* name;
        uint32_t bits;
        const Consensus::Params& params;
    } cases[] = {
        {"negative", 0x04923456, Regtest()},
        {"zero mantissa", 0x1d000000, Regtest()},
        {"zero", 0, Regtest()},
        {"overflow", 0x23000001, Regtest()},
        {"easier than the main limit", 0x1f00ffff, main},
        {"one step easier than the main limit", mainLimitBits + 1, main},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case keeps the message of one case from satisfying the search
        // of the next.
        LogCapture log;
        EXPECT_FALSE(CheckProofOfWork(uint256(), c.bits, c.params)) << c.name;
        const std::string text = log.Take();
        EXPECT_NE(text.find("ERROR: CheckProofOfWork(): nBits below minimum work\n"), std::string::npos)
            << c.name << ": " << text;
    }
    // The limit itself is allowed.
    EXPECT_TRUE(CheckProofOfWork(uint256(), mainLimitBits, main));
    // The same bits pass on one network and fail on the other, so the limit is taken from the
    // parameters passed in.
    EXPECT_TRUE(CheckProofOfWork(uint256(), EASY_BITS, Regtest()));
    EXPECT_FALSE(CheckProofOfWork(uint256(), EASY_BITS, main));
}

// The target itself is still a valid hash: the comparison is inclusive, and one above it is the
// first to fail. The log prints the compact bits in decimal, so 0x1d00ffff appears as 486604799.
TEST(CheckProofOfWorkTest, HashAgainstTheTarget)
{
    const uint32_t bits = 0x1d00ffff;
    const arith_uint256 target = Target(bits);
    EXPECT_TRUE(CheckProofOfWork(ArithToUint256(target), bits, Main()));
    EXPECT_TRUE(CheckProofOfWork(ArithToUint256(target - 1), bits, Main()));

    LogCapture log;
    EXPECT_FALSE(CheckProofOfWork(ArithToUint256(target + 1), bits, Main()));
    const std::string text = log.Take();
    const std::string expected = "CheckProofOfWork(): hash doesn't match nBits \n hash " +
                                 ArithToUint256(target + 1).ToString() + " \n bntarget " + target.ToString() +
                                 " \n nbit 486604799 \n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

// The easy target lets about half of the nonces through, so each algorithm is seen both passing
// and failing, and a check using the wrong hash function would soon disagree with the model. The
// reason is written on failure only.
TEST(AuxPowProofOfWorkTest, EachAlgorithmUsesItsOwnHash)
{
    const Consensus::Params& params = Regtest();
    const arith_uint256 target = Target(EASY_BITS);
    for (const auto& [version, algo] : std::vector<std::pair<int32_t, int>>{
             {MakeVersion(BLOCK_VERSION_SHA256D), ALGO_SHA256D},
             {MakeVersion(0), ALGO_SCRYPT},
             {MakeVersion(BLOCK_VERSION_X11), ALGO_X11}}) {
        int passed = 0;
        int failed = 0;
        for (uint32_t nonce = 0; nonce < 24; nonce++) {
            const CBlockHeader header = Header(version, nonce);
            const bool meets = UintToArith256(HeaderHashBy(header, algo)) <= target;
            std::string reason = "untouched";
            EXPECT_EQ(CheckAuxPowProofOfWork(header, params, reason), meets) << algo << " " << nonce;
            EXPECT_EQ(reason, meets ? "untouched" : "hash does not meet target");
            (meets ? passed : failed)++;
        }
        // Without both outcomes the loop could agree with the model while testing just one side of
        // the comparison.
        EXPECT_GT(passed, 0) << algo;
        EXPECT_GT(failed, 0) << algo;
    }
    // A realistic target refuses an unmined header of every algorithm.
    for (int32_t version : {MakeVersion(BLOCK_VERSION_SHA256D), MakeVersion(0), MakeVersion(BLOCK_VERSION_X11)}) {
        std::string reason;
        EXPECT_FALSE(CheckAuxPowProofOfWork(Header(version, 1, 0x1b0d1b64), Main(), reason));
        EXPECT_EQ(reason, "hash does not meet target");
    }
}

// A merged-mined header whose proof is valid, with the header's own hash failing the target, so
// that only the parent can be what passes.
CBlockHeader MergedHeader(uint32_t bits = EASY_BITS)
{
    const arith_uint256 target = Target(bits);
    // The nonce has to be settled before the proof is built, since changing it afterwards would
    // change the hash the proof commits to.
    CBlockHeader header = Header(MERGED_VERSION, 0, bits);
    while (UintToArith256(header.GetHash()) <= target) header.nNonce++;
    CAuxPow auxpow = BuildAuxPow(header.GetHash());
    // The parent is mined against the bits of the child header, because that is the target its
    // hash has to meet.
    MineParent(auxpow, bits);
    AttachAuxPow(header, auxpow);
    return header;
}

TEST(AuxPowProofOfWorkTest, MergedMinedHeaderAccepted)
{
    const CBlockHeader header = MergedHeader();
    std::string reason = "untouched";
    EXPECT_TRUE(CheckAuxPowProofOfWork(header, Regtest(), reason)) << reason;
    EXPECT_EQ(reason, "untouched");

    // The parent is checked against this header's bits, not its own.
    CAuxPow auxpow = *header.auxpow;
    auxpow.parentHeader.nBits = 0;
    // (the parent's hash changes with its bits: mine it again, still against the header's bits)
    MineParent(auxpow, EASY_BITS);
    CBlockHeader again = header;
    AttachAuxPow(again, auxpow);
    EXPECT_TRUE(CheckAuxPowProofOfWork(again, Regtest(), reason)) << reason;
}

// Each case alters one aspect of a valid header or proof and expects the exact reason. Some
// changes break more than one rule, so the reasons also fix the order of the checks: altering the
// version of the header changes its hash and with it the commitment, yet the version fault is what
// gets reported.
TEST(AuxPowProofOfWorkTest, EachFaultOfAMergedMinedHeaderRefused)
{
    const CBlockHeader good = MergedHeader();
    const CAuxPow& proof = *good.auxpow;

    struct Case {
        const char* name;
        CBlockHeader header;
        const char* reason;
    };
    std::vector<Case> cases;
    {
        CBlockHeader h = good;
        h.nVersion &= ~BLOCK_VERSION_AUXPOW;
        cases.push_back({"proof without the flag", h, "auxpow on block with non-auxpow version"});
    }
    {
        // The merged-mining flag stays set here and in the scrypt case, so flag and proof agree
        // and the algorithm is what gets refused.
        CBlockHeader h = good;
        h.nVersion = (h.nVersion & ~BLOCK_VERSION_ALGO) | BLOCK_VERSION_X11;
        cases.push_back({"X11 with a proof", h, "auxpow is only allowed for SHA256D blocks"});
    }
    {
        CBlockHeader h = good;
        h.nVersion = (h.nVersion & ~BLOCK_VERSION_ALGO);
        cases.push_back({"scrypt with a proof", h, "auxpow is only allowed for SHA256D blocks"});
    }
    {
        CBlockHeader h = good;
        // The chain ID sits above the low 16 bits of the version, hence the factor 65536; the
        // algorithm and flag bits below it are kept as they should be.
        h.nVersion = 8261 * 65536 | BLOCK_VERSION_SHA256D | BLOCK_VERSION_AUXPOW;
        cases.push_back({"chain id", h, "wrong chain ID 8261 (expected 8260)"});
    }
    {
        CBlockHeader h = good;
        // The proof is changed on a copy and attached to a copied header, so the shared good
        // header stays valid for the cases that follow.
        CAuxPow a = proof;
        a.parentHeader.nVersion |= BLOCK_VERSION_AUXPOW;
        AttachAuxPow(h, a);
        cases.push_back({"merged-mined parent", h, "auxpow parent block has auxpow version"});
    }
    {
        CBlockHeader h = good;
        h.nTime++;  // another block hash: the proof commits to the old one
        cases.push_back({"proof of another block", h, "auxpow missing chain merkle root in parent coinbase"});
    }
    {
        CBlockHeader h = good;
        CAuxPow a = proof;
        // Replacing a step of the branch changes the root computed from the coinbase, which then
        // differs from the one in the parent header. This needs a proof whose coinbase branch is
        // not empty.
        a.vCoinbaseBranch[0] = FillHash(123);
        AttachAuxPow(h, a);
        cases.push_back({"coinbase branch", h, "auxpow merkle root incorrect"});
    }
    {
        CBlockHeader h = good;
        CAuxPow a = proof;
        a.nChainBranchIndex = 1;
        AttachAuxPow(h, a);
        cases.push_back({"slot", h, "auxpow wrong index"});
    }
    {
        // The header's own hash meets the target, the parent's does not.
        const arith_uint256 target = Target(EASY_BITS);
        // This is the reverse of MergedHeader: if the check wrongly looked at the hash of the
        // header itself, this case would pass.
        CBlockHeader h = Header(MERGED_VERSION, 0);
        while (UintToArith256(h.GetHash()) > target) h.nNonce++;
        CAuxPow a = BuildAuxPow(h.GetHash());
        // The last argument asks for a parent that misses the target, which leaves the rest of the
        // proof intact.
        MineParent(a, EASY_BITS, false);
        AttachAuxPow(h, a);
        cases.push_back({"parent work", h, "auxpow parent hash does not meet target"});
    }
    {
        CBlockHeader h = good;
        // The version still carries the flag, so this is the counterpart of the first case.
        h.auxpow.reset();
        cases.push_back({"flag without a proof", h, "no auxpow on block with auxpow version"});
    }
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(CheckAuxPowProofOfWork(c.header, Regtest(), reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(BlockProofTest, ExpectedHashes)
{
    CBlockIndex entry;
    entry.nBits = 0x1d00ffff;
    // For 0x1d00ffff the work is 2^256 / (0xffff * 2^208 + 1), which rounds down to 2^32 + 2^16 +
    // 1 = 4295032833. The low 64 bits alone would not show stray high bits, so the whole value is
    // compared as well.
    EXPECT_EQ(GetBlockProof(entry).GetLow64(), 4295032833ULL);
    EXPECT_TRUE(GetBlockProof(entry) == 4295032833ULL);
    entry.nBits = 0x207fffff;
    EXPECT_TRUE(GetBlockProof(entry) == 2);
    entry.nBits = 0x03000001;  // target 1
    EXPECT_TRUE(GetBlockProof(entry) == (arith_uint256(1) << 255));
    // Zero, negative and overflowing bits give no work at all. 0x01003456 belongs with them
    // because its exponent of 1 shifts the mantissa right by 16 bits and leaves a target of 0.
    for (uint32_t bad : {0u, 0x04923456u, 0x23000001u, 0x01003456u}) {
        entry.nBits = bad;
        EXPECT_TRUE(GetBlockProof(entry) == 0) << std::hex << bad;
    }
}

// 0x2100ffff is an edge of the valid range: its mantissa is shifted left by 240 bits and just
// fills the top 16 of the 256.
TEST(BlockWorkTest, TargetWorkAgreesWithTheProofAndCapsMergedMining)
{
    const Consensus::Params& main = Main();
    CBlockIndex entry;
    entry.nVersion = MakeVersion(BLOCK_VERSION_SHA256D);
    // The big-number and 256-bit forms agree on every valid target, and give 0 on the rest.
    for (uint32_t bits : {0x1d00ffffu, 0x207fffffu, 0x1a431b9bu, 0x1c0cccc0u, 0x03000001u, 0x2100ffffu, 0u,
                          0x04923456u, 0x01003456u, 0x23000001u}) {
        entry.nBits = bits;
        EXPECT_TRUE(GetBlockTargetWork(entry, main) == Big(GetBlockProof(entry))) << std::hex << bits;
    }

    // Merged-mined SHA256D from the merged-mining height on: at most the start target's work.
    const CBigNum startWork = Big(ModelWork(main.nStartBits[ALGO_SHA256D]));
    entry.nVersion = MERGED_VERSION;
    entry.nHeight = main.nAuxPowAlgoHeight;
    entry.nBits = 0x19012345;  // harder than the start bits 0x1a431b9b
    EXPECT_TRUE(GetBlockTargetWork(entry, main) == startWork);
    entry.nBits = 0x1b0fffff;  // easier: its own work
    EXPECT_TRUE(GetBlockTargetWork(entry, main) == Big(ModelWork(0x1b0fffff)));
    // The hard bits return for two controls, each of which drops one condition of the cap: first
    // the height, then the merged-mining flag.
    entry.nBits = 0x19012345;
    entry.nHeight = main.nAuxPowAlgoHeight - 1;  // below the height: no cap
    EXPECT_TRUE(GetBlockTargetWork(entry, main) == Big(ModelWork(0x19012345)));
    entry.nHeight = main.nAuxPowAlgoHeight;
    entry.nVersion = MakeVersion(BLOCK_VERSION_SHA256D);  // plain SHA256D: no cap
    EXPECT_TRUE(GetBlockTargetWork(entry, main) == Big(ModelWork(0x19012345)));
}

// Below height 10 the algorithms weigh the same. From there to 1027999 the target's work is
// multiplied by 1024 for X11 and 4096 for scrypt, while SHA256D keeps 1. The version bits 0x600
// get the scrypt weight, in line with the fallback of GetVersionAlgo.
TEST(BlockWorkTest, WeightsBelowTheMultiAlgorithmHeight)
{
    const Consensus::Params& main = Main();
    const uint32_t bits = 0x1c0cccc0;
    const CBigNum base = Big(ModelWork(bits));
    const struct {
        int height;
        int32_t algoBits;
        unsigned weight;
    } cases[] = {
        {0, BLOCK_VERSION_X11, 1},        {5, BLOCK_VERSION_X11, 1},        {9, 0, 1},
        {10, BLOCK_VERSION_X11, 1024},    {10, 0, 4096},                    {10, BLOCK_VERSION_SHA256D, 1},
        {1027999, BLOCK_VERSION_X11, 1024}, {1027999, 0x600, 4096},
    };
    for (const auto& c : cases) {
        CBlockIndex entry;
        entry.nVersion = MakeVersion(c.algoBits);
        entry.nHeight = c.height;
        entry.nBits = bits;
        EXPECT_TRUE(GetBlockWork(entry, main) == base * CBigNum(c.weight)) << c.height << " " << c.algoBits;
    }
}

TEST(BlockWorkTest, ThreeTermMeanFromTheMultiAlgorithmHeight)
{
    const Consensus::Params& main = Main();
    // The older entry of each algorithm has different bits from the later one, so a search that
    // stopped at the wrong block would change the expected mean. The latest SHA256D entry is a
    // merged-mined one, which shows that it counts for that algorithm.
    HeaderTree tree;
    // Up to 1027999: the latest SHA256D, scrypt and X11 targets are A, B, C.
    CBlockIndex* pindex = tree.Root(1027994, HeaderSpec().Version(MakeVersion(0)).Bits(0x1c0a0000));
    pindex = tree.Extend(pindex, {HeaderSpec().Version(MakeVersion(BLOCK_VERSION_SHA256D)).Bits(0x1a400000),
                                  HeaderSpec().Version(MakeVersion(0)).Bits(0x1c0b0000),       // B
                                  HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)).Bits(0x1b0c0000),
                                  HeaderSpec().Version(MERGED_VERSION).Bits(0x1a410000),       // A (SHA256D)
                                  HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)).Bits(0x1b0d0000)}); // C
    ASSERT_EQ(pindex->nHeight, 1027999);
    // The block just below still uses the weights.
    EXPECT_TRUE(GetBlockWork(*pindex, main) == Big(ModelWork(0x1b0d0000)) * CBigNum(1024));

    const arith_uint256 A = ModelWork(0x1a410000), B = ModelWork(0x1c0b0000), C = ModelWork(0x1b0d0000);
    // From this height the weights are gone: a block's work is its own plus that of the latest
    // block of each other algorithm, summed first and then divided by 3, so rounding happens once.
    // A merged-mined block takes the SHA256D place and gets the same result as a plain one.
    const struct {
        const char* name;
        int32_t version;
        uint32_t bits;
        arith_uint256 expected;
    } cases[] = {
        {"X11", MakeVersion(BLOCK_VERSION_X11), 0x1b0e0000, (ModelWork(0x1b0e0000) + A + B) / 3},
        {"scrypt", MakeVersion(0), 0x1c0e0000, (ModelWork(0x1c0e0000) + A + C) / 3},
        {"SHA256D", MakeVersion(BLOCK_VERSION_SHA256D), 0x1a420000, (ModelWork(0x1a420000) + B + C) / 3},
        {"merged SHA256D", MERGED_VERSION, 0x1a420000, (ModelWork(0x1a420000) + B + C) / 3},
    };
    for (const auto& c : cases) {
        // Each case becomes another child of the same entry, so the blocks added by earlier cases
        // are not among its ancestors.
        CBlockIndex* next = tree.Add(pindex, HeaderSpec().Version(c.version).Bits(c.bits));
        ASSERT_EQ(next->nHeight, MULTI_ALGO_WORK_HEIGHT);
        EXPECT_TRUE(GetBlockWork(*next, main) == Big(c.expected)) << c.name;
        EXPECT_TRUE(ComputeChainWork(*next, main) == pindex->nChainWork + c.expected) << c.name;
    }
}

// The tree starts at the multi-algorithm height with one X11 block, so the search for the other
// two algorithms finds nothing.
TEST(BlockWorkTest, MissingAlgorithmAddsItsLimitAsANumber)
{
    const uint32_t bits = 0x1b0e0000;
    {
        const Consensus::Params& main = Main();
        HeaderTree tree;
        CBlockIndex* x11 = tree.Root(MULTI_ALGO_WORK_HEIGHT, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)).Bits(bits));
        // The limit enters the sum as the number 2^236 itself, not as the work of such a target,
        // which would be only about 2^20. It is added twice, once for SHA256D and once for scrypt.
        const arith_uint256 limit = arith_uint256(1) << 236;
        EXPECT_TRUE(GetBlockWork(*x11, main) == Big((ModelWork(bits) + limit + limit) / 3));
    }
    {
        // Regtest's limits are zero: they add nothing.
        HeaderTree tree;
        CBlockIndex* x11 = tree.Root(MULTI_ALGO_WORK_HEIGHT, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)).Bits(bits));
        // The divisor stays 3 although two of the terms are zero, so the block gets a third of its
        // own work.
        EXPECT_TRUE(GetBlockWork(*x11, Regtest()) == Big(ModelWork(bits) / 3));
    }
}

TEST(BlockWorkTest, ChainWorkOfATree)
{
    const Consensus::Params& main = Main();
    HeaderTree tree;
    // The work function is set before the chain is built, so that the entries accumulate the work
    // under test.
    tree.SetWorkFunction([&](const CBlockIndex& e) { return UintToArith256(GetBlockWork(e, main).getuint256()); });
    const std::vector<CBlockIndex*> chain = tree.Chain(12, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)).Bits(0x1e0fffff));
    arith_uint256 sum;
    // With W as the unweighted work of one block, heights 0 to 9 add W each and heights 10 to 12
    // add 1024 W each, which makes 3082 W at the end. ComputeChainWork has to reach the same sums,
    // also for the first block, which has no parent.
    for (int h = 0; h <= 12; h++) {
        sum += ModelWork(0x1e0fffff) * (h <= 9 ? 1u : 1024u);
        EXPECT_TRUE(chain[h]->nChainWork == sum) << h;
        EXPECT_TRUE(ComputeChainWork(*chain[h], main) == sum) << h;
    }
}

// The result is the difference in chain work, times the block spacing, divided by the proof of the
// tip. Ten proofs at 40 seconds give 400, and swapping the two entries flips the sign.
TEST(BlockProofEquivalentTimeTest, SignsAndSaturation)
{
    const Consensus::Params& main = Main();  // 40 seconds a block
    CBlockIndex from, to, tip;
    tip.nBits = 0x1d00ffff;
    const arith_uint256 proof = 4295032833ULL;
    from.nChainWork = proof * 5;
    to.nChainWork = proof * 15;
    EXPECT_EQ(GetBlockProofEquivalentTime(to, from, tip, main), 400);
    EXPECT_EQ(GetBlockProofEquivalentTime(from, to, tip, main), -400);
    EXPECT_EQ(GetBlockProofEquivalentTime(to, to, tip, main), 0);

    // A difference of about 2^200 lies far outside 64 bits, so the result is clamped. The negative
    // side stops at minus the maximum, which is one above the lowest 64-bit value.
    to.nChainWork = arith_uint256(1) << 200;
    tip.nBits = EASY_BITS;
    EXPECT_EQ(GetBlockProofEquivalentTime(to, from, tip, main), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(GetBlockProofEquivalentTime(from, to, tip, main), -std::numeric_limits<int64_t>::max());
    // Exactly 2^63 - 1 still fits; 2^63 does not.
    from.nChainWork = 0;
    tip.nBits = 0x207fffff;  // proof 2: seconds = work * 40 / 2 = work * 20
    to.nChainWork = arith_uint256(0x7fffffffffffffffULL / 20);
    // The division leaves 461168601842738790 units of work, which is 9223372036854775800 seconds.
    // That is 7 below the maximum and has to come back exactly instead of being clamped.
    EXPECT_EQ(GetBlockProofEquivalentTime(to, from, tip, main), static_cast<int64_t>(0x7fffffffffffffffULL / 20 * 20));
}

// The search starts at the given block itself and walks back to the genesis block, returning null
// when nothing matches. It goes by version bits without regard to height, so asking for
// ALGO_AUXPOW finds nothing even with a merged-mined block in the chain.
TEST(LastBlockForAlgoTest, ClassifiesByVersionBits)
{
    HeaderTree tree;
    CBlockIndex* g = tree.Genesis(HeaderSpec().Version(1));  // scrypt
    CBlockIndex* sha = tree.Add(g, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_SHA256D)));
    CBlockIndex* x11 = tree.Add(sha, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)));
    CBlockIndex* merged = tree.Add(x11, HeaderSpec().Version(MERGED_VERSION));
    CBlockIndex* tip = tree.Add(merged, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_X11)));

    EXPECT_EQ(GetLastBlockIndexForAlgo(tip, ALGO_X11), tip);
    EXPECT_EQ(GetLastBlockIndexForAlgo(tip, ALGO_SHA256D), merged);  // merged mining counts as SHA256D
    EXPECT_EQ(GetLastBlockIndexForAlgo(x11, ALGO_SHA256D), sha);
    EXPECT_EQ(GetLastBlockIndexForAlgo(tip, ALGO_SCRYPT), g);
    EXPECT_EQ(GetLastBlockIndexForAlgo(sha, ALGO_X11), nullptr);
    EXPECT_EQ(GetLastBlockIndexForAlgo(tip, ALGO_AUXPOW), nullptr);
    EXPECT_EQ(GetLastBlockIndexForAlgo(nullptr, ALGO_SCRYPT), nullptr);
}

// The first argument is the block a new one would follow, and the algorithm and time belong to
// that new block. It is refused when six blocks of its algorithm come directly before it and its
// time is less than 3600 seconds after the block preceding those six.
TEST(SameAlgoStreakTest, SixInARowNeedAnHourSinceTheBlockBefore)
{
    const Consensus::Params& params = Regtest();  // the rule holds from height 0
    const int32_t x11 = MakeVersion(BLOCK_VERSION_X11);
    HeaderTree tree;
    CBlockIndex* g = tree.Genesis(HeaderSpec().Version(1).Time(1000000));
    CBlockIndex* before = tree.Add(g, HeaderSpec().Version(MakeVersion(BLOCK_VERSION_SHA256D)).Time(1000000));
    CBlockIndex* five = tree.Extend(before, 5, HeaderSpec().Version(x11));
    CBlockIndex* six = tree.Add(five, HeaderSpec().Version(x11));
    const int64_t t0 = before->GetBlockTime();

    EXPECT_TRUE(TooManySameAlgoBlocks(six, ALGO_X11, t0 + 3000, params));
    EXPECT_TRUE(TooManySameAlgoBlocks(six, ALGO_X11, t0 + 3599, params));
    EXPECT_FALSE(TooManySameAlgoBlocks(six, ALGO_X11, t0 + 3600, params));
    // Five in a row never refuse, and other algorithms are free.
    EXPECT_FALSE(TooManySameAlgoBlocks(five, ALGO_X11, t0, params));
    EXPECT_FALSE(TooManySameAlgoBlocks(six, ALGO_SCRYPT, t0, params));
    EXPECT_FALSE(TooManySameAlgoBlocks(six, ALGO_AUXPOW, t0, params));
    EXPECT_FALSE(TooManySameAlgoBlocks(nullptr, ALGO_X11, t0, params));

    // A streak that reaches the genesis block has no block before it: never refused.
    HeaderTree all;
    // Nine scrypt blocks in a row, the genesis block included, and a time of 0 would call for a
    // refusal if there were an earlier block to measure from.
    CBlockIndex* allScrypt = all.Extend(all.Genesis(HeaderSpec().Version(1)), 8, HeaderSpec().Version(1));
    EXPECT_FALSE(TooManySameAlgoBlocks(allScrypt, ALGO_SCRYPT, 0, params));

    // Merged-mined blocks are an algorithm of their own: they end a SHA256D streak.
    HeaderTree mixed;
    CBlockIndex* m = mixed.Genesis(HeaderSpec().Version(1).Time(1000000));
    m = mixed.Extend(m, 6, HeaderSpec().Version(MERGED_VERSION));
    // The scrypt genesis block is the one before the streak here, and 1000 seconds after it is
    // well within the hour.
    EXPECT_TRUE(TooManySameAlgoBlocks(m, ALGO_AUXPOW, 1000000 + 1000, params));
    EXPECT_FALSE(TooManySameAlgoBlocks(m, ALGO_SHA256D, 1000000 + 1000, params));
}

TEST(SameAlgoStreakTest, StartsAtTheForkAndAgainAtTheMergedMiningHeight)
{
    const Consensus::Params& main = Main();
    const int32_t x11 = MakeVersion(BLOCK_VERSION_X11);
    const int fork = main.nQVXOHeight;
    const int aux = main.nAuxPowAlgoHeight;

    {
        // Below the fork nothing counts, however long the streak.
        HeaderTree tree;
        CBlockIndex* tip = tree.Extend(tree.Root(fork - 20, HeaderSpec().Version(1)), 18, HeaderSpec().Version(x11));
        ASSERT_EQ(tip->nHeight, fork - 2);
        EXPECT_FALSE(TooManySameAlgoBlocks(tip, ALGO_X11, tip->GetBlockTime(), main));
        // Nor is the block at the fork height, whose previous block is below it.
        tip = tree.Add(tip, HeaderSpec().Version(x11));
        EXPECT_FALSE(TooManySameAlgoBlocks(tip, ALGO_X11, tip->GetBlockTime(), main));
        // The run of X11 blocks is now 25 long, but only the six from the fork on count. The hour
        // is therefore measured from the block at fork - 1, although that is an X11 block too.
        tip = tree.Extend(tip, 6, HeaderSpec().Version(x11));  // heights fork .. fork + 5
        ASSERT_EQ(tip->nHeight, fork + 5);
        // Six counted (fork .. fork + 5); the streak ends at the first block below the floor.
        const int64_t tBefore = HeaderTree::At(tip, fork - 1)->GetBlockTime();
        EXPECT_TRUE(TooManySameAlgoBlocks(tip, ALGO_X11, tBefore + 3599, main));
        EXPECT_FALSE(TooManySameAlgoBlocks(tip, ALGO_X11, tBefore + 3600, main));
        EXPECT_FALSE(TooManySameAlgoBlocks(tip->pprev, ALGO_X11, tBefore, main));  // five above the floor
    }
    {
        // The first block at the merged-mining height is never refused; from there it counts afresh.
        HeaderTree tree;
        CBlockIndex* tip = tree.Extend(tree.Root(aux - 10, HeaderSpec().Version(1)), 9, HeaderSpec().Version(x11));
        ASSERT_EQ(tip->nHeight, aux - 1);
        // Nine X11 blocks lie directly below, more than the six that would refuse a block
        // elsewhere.
        EXPECT_FALSE(TooManySameAlgoBlocks(tip, ALGO_X11, tip->GetBlockTime(), main));
        tip = tree.Extend(tip, 6, HeaderSpec().Version(x11));  // aux .. aux + 5
        const int64_t tBefore = HeaderTree::At(tip, aux - 1)->GetBlockTime();
        EXPECT_TRUE(TooManySameAlgoBlocks(tip, ALGO_X11, tBefore + 100, main));
        // One block earlier only five lie at or above the merged-mining height, so the older X11
        // blocks are not added to the count.
        EXPECT_FALSE(TooManySameAlgoBlocks(tip->pprev, ALGO_X11, tBefore + 100, main));
    }
}

}  // namespace
