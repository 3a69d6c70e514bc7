/*
 * Tests the merged-mining proof checks: the slot a chain id gets, the merkle branch walk, and
 * whole proofs. Expected hashes come from a small model here, so the branch code is not checked
 * against itself. Whole proofs come from BuildAuxPow, which makes a valid one unless a recipe
 * field or a later edit spoils it. The refusal cases compare the reason text as well as the
 * result, which ties each fault to the rule meant to catch it.
 */
#include "chain/auxpow.h"

#include "crypto/hash.h"

#include "chain/auxpow_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using auxpowtest::AuxPowRecipe;
using auxpowtest::BuildAuxPow;
using auxpowtest::FillHash;

namespace {

// The double SHA-256 of a || b, written out here rather than taken from the merkle code.
uint256 PairHash(const uint256& a, const uint256& b)
{
    std::vector<unsigned char> bytes(a.begin(), a.end());
    bytes.insert(bytes.end(), b.begin(), b.end());
    return Hash(bytes.begin(), bytes.end());
}

// The branch walk with an arithmetic shift of a signed index, as a model.
uint256 ModelBranch(uint256 hash, const std::vector<uint256>& branch, int index)
{
    // Only a starting index of -1 gives zero. An index that becomes -1 through shifting, such as
    // -2 after one level, carries on hashing.
    if (index == -1) return uint256();
    for (const uint256& entry : branch) {
        // A set low bit means the running hash is the right child, so the entry goes on the left.
        // Index -3 puts its entries left, right, then left at each further level.
        hash = (index & 1) ? PairHash(entry, hash) : PairHash(hash, entry);
        index >>= 1;
    }
    return hash;
}

const uint256 kBlockHash = FillHash(1);

TEST(AuxPowTest, ExpectedIndex)
{
    // Height 0 has a single slot, so the nonce has no effect there. At height 4 with nonce 7,
    // chain ids 8260 and 8261 get slots 1 and 14; the refusal test for another chain id depends on
    // that difference.
    const struct {
        uint32_t nonce;
        int chainId;
        unsigned height;
        int expected;
    } cases[] = {
        {7, 8260, 0, 0},        {0, 8260, 0, 0},          {0xffffffffu, 8260, 0, 0},
        {7, 8260, 4, 1},        {7, 8261, 4, 14},         {0xffffffffu, 8260, 8, 9},
        {123456789, 1, 16, 9352}, {0, 8260, 30, 374770546},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getExpectedIndex(c.nonce, c.chainId, c.height), c.expected)
            << c.nonce << " " << c.chainId << " " << c.height;
    }
}

TEST(AuxPowTest, MerkleBranchWalk)
{
    const uint256 leaf = FillHash(5);
    std::vector<uint256> branch;
    for (int i = 0; i < 40; i++) branch.push_back(FillHash(static_cast<unsigned char>(100 + i)));

    EXPECT_EQ(CheckMerkleBranch(leaf, branch, -1), uint256());
    EXPECT_EQ(CheckMerkleBranch(leaf, {}, -1), uint256());
    // With no levels to walk the leaf comes back unchanged, whatever the index, -1 excepted.
    EXPECT_EQ(CheckMerkleBranch(leaf, {}, 5), leaf);

    const std::vector<uint256> two(branch.begin(), branch.begin() + 2);
    EXPECT_EQ(CheckMerkleBranch(leaf, two, 0), PairHash(PairHash(leaf, two[0]), two[1]));
    // Bit 0 picks the side at the first level and bit 1 at the second, so index 1 moves only
    // two[0] to the left and index 2 only two[1].
    EXPECT_EQ(CheckMerkleBranch(leaf, two, 1), PairHash(PairHash(two[0], leaf), two[1]));
    EXPECT_EQ(CheckMerkleBranch(leaf, two, 2), PairHash(two[1], PairHash(leaf, two[0])));

    // Negative indexes keep their sign through every shift, even past 32 levels.
    for (int index : {-2, -3, -1000, 5, 0x7fffffff}) {
        // Lengths 33 and 40 go past the width of the index. For 0x7fffffff the entry is on the
        // left for 31 levels and on the right from the 32nd, which the shorter lengths do not
        // reach.
        for (size_t len : {1u, 30u, 33u, 40u}) {
            const std::vector<uint256> b(branch.begin(), branch.begin() + len);
            EXPECT_EQ(CheckMerkleBranch(leaf, b, index), ModelBranch(leaf, b, index)) << index << " " << len;
        }
    }
}

TEST(AuxPowTest, AcceptsWellFormedProofs)
{
    struct Case {
        const char* name;
        AuxPowRecipe recipe;
    };
    std::vector<Case> cases;
    cases.push_back({"header, empty branch", AuxPowRecipe()});
    {
        AuxPowRecipe r;
        r.merkleHeight = 4;
        cases.push_back({"header, four levels", r});
    }
    {
        AuxPowRecipe r;
        // The longest chain branch accepted; 31 levels are refused in the next test. Nonce 0 gives
        // slot 374770546, as in ExpectedIndex.
        r.merkleHeight = 30;
        r.nMerkleNonce = 0;
        cases.push_back({"thirty levels", r});
    }
    {
        AuxPowRecipe r;
        r.withHeader = false;
        // Without the header, 20 is the last offset at which the root may start; 21 is refused
        // below.
        r.prefix.assign(20, 0x51);
        r.merkleHeight = 3;
        cases.push_back({"no header, root at offset 20", r});
    }
    {
        AuxPowRecipe r;
        r.withHeader = false;
        r.prefix.clear();
        cases.push_back({"no header, root at offset 0", r});
    }
    {
        AuxPowRecipe r;
        r.prefix.assign(200, 0x00);  // with the header the root may start anywhere
        r.suffix.clear();            // exactly 8 bytes after the root
        // The coinbase is then the only leaf, so its branch is empty and the parent's merkle root
        // is its own hash.
        r.parentSiblings = 0;
        cases.push_back({"header far in, nothing after the nonce", r});
    }
    for (const Case& c : cases) {
        const CAuxPow auxpow = BuildAuxPow(kBlockHash, c.recipe);
        // Filled beforehand so that a reason written on success would show up.
        std::string reason = "untouched";
        EXPECT_TRUE(CheckAuxPow(auxpow, kBlockHash, 8260, reason)) << c.name << ": " << reason;
        EXPECT_EQ(reason, "untouched") << c.name;
    }
}

TEST(AuxPowTest, RefusesEachSingleFault)
{
    struct Case {
        const char* name;
        CAuxPow auxpow;
        uint256 hash = kBlockHash;
        int chainId = 8260;
        const char* reason;
    };
    std::vector<Case> cases;
    // For faults inside the proof itself. The two cases that check an intact proof against another
    // hash or chain id build their Case directly.
    auto add = [&](const char* name, const CAuxPow& a, const char* reason) {
        Case c{name, a, kBlockHash, 8260, reason};
        cases.push_back(c);
    };

    {
        CAuxPow a = BuildAuxPow(kBlockHash);
        a.nCoinbaseIndex = 1;
        add("coinbase not first", a, "auxpow is not a generate");
    }
    {
        CAuxPow a = BuildAuxPow(kBlockHash);
        // The empty transaction no longer matches the parent's merkle root either, so the expected
        // reason also fixes that inputs are checked first.
        a.txParentCoinbase = CTransaction();
        add("coinbase without inputs", a, "auxpow coinbase has no inputs");
    }
    {
        AuxPowRecipe r;
        r.merkleHeight = 31;
        add("31 chain levels", BuildAuxPow(kBlockHash, r), "auxpow chain merkle branch too long");
    }
    {
        CAuxPow a = BuildAuxPow(kBlockHash);
        a.parentHeader.hashMerkleRoot = FillHash(77);
        add("parent merkle root", a, "auxpow merkle root incorrect");
    }
    {
        CAuxPow a = BuildAuxPow(kBlockHash);
        // Three leaves give the coinbase a branch of two hashes; without the last one the walk
        // ends a level below the root.
        a.vCoinbaseBranch.pop_back();
        add("coinbase branch cut short", a, "auxpow merkle root incorrect");
    }
    {
        CAuxPow a = BuildAuxPow(kBlockHash);
        // The chain branch is empty, so the root looked for is FillHash(2) itself, while the
        // script holds kBlockHash.
        Case c{"another block's proof", a, FillHash(2), 8260, "auxpow missing chain merkle root in parent coinbase"};
        cases.push_back(c);
    }
    {
        AuxPowRecipe r;
        // The real header still stands right before the root, so only the duplicate at offset 0 is
        // at fault.
        r.prefix = {0xfa, 0xbe, 0x6d, 0x6d, 0x00};
        add("second header before", BuildAuxPow(kBlockHash, r), "multiple merged mining headers in coinbase");
    }
    {
        AuxPowRecipe r;
        r.suffix = {0x00, 0xfa, 0xbe, 0x6d, 0x6d};
        add("second header after", BuildAuxPow(kBlockHash, r), "multiple merged mining headers in coinbase");
    }
    {
        AuxPowRecipe r;
        r.between = {0x00};
        add("gap after the header", BuildAuxPow(kBlockHash, r),
            "merged mining header is not just before chain merkle root");
    }
    {
        AuxPowRecipe r;
        r.withHeader = false;
        r.prefix.assign(21, 0x51);
        add("no header, root at offset 21", BuildAuxPow(kBlockHash, r),
            "auxpow chain merkle root must start in the first 20 bytes of the parent coinbase");
    }
    {
        AuxPowRecipe r;
        // The four bytes of the tree size are followed by three, one short of a full nonce.
        r.truncateAfterSize = true;
        add("seven bytes after the root", BuildAuxPow(kBlockHash, r),
            "auxpow missing chain merkle tree size and nonce in parent coinbase");
    }
    {
        AuxPowRecipe r;
        r.merkleHeight = 3;
        // Three levels call for a size of 8.
        r.treeSize = 4;
        add("tree size", BuildAuxPow(kBlockHash, r), "auxpow merkle branch size does not match parent coinbase");
    }
    {
        AuxPowRecipe r;
        r.merkleHeight = 4;
        r.chainIndex = 2;  // the expected slot for nonce 7 is 1
        add("slot", BuildAuxPow(kBlockHash, r), "auxpow wrong index");
    }
    {
        // Index -1 makes the chain root zero, which is then looked for like any other root.
        AuxPowRecipe r;
        r.merkleHeight = 4;
        // Builder and check both arrive at the zero root, so it is found in the script and the
        // refusal comes from comparing slot -1 with the expected 1.
        r.chainIndex = -1;
        add("index -1", BuildAuxPow(kBlockHash, r), "auxpow wrong index");
    }
    {
        AuxPowRecipe r;
        // An empty branch would not do here: at height 0 both chain ids share slot 0 and the proof
        // would pass.
        r.merkleHeight = 4;
        Case c{"other chain id", BuildAuxPow(kBlockHash, r), kBlockHash, 8261, "auxpow wrong index"};
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(CheckAuxPow(c.auxpow, c.hash, c.chainId, reason)) << c.name;
        // A bare false could come from an earlier rule than the one under test.
        EXPECT_EQ(reason, c.reason) << c.name;
    }
}

TEST(AuxPowTest, EmptyBranchRootIsTheBlockHash)
{
    AuxPowRecipe r;
    // With no chain levels, the root written into the script is the block hash unchanged.
    const CAuxPow auxpow = BuildAuxPow(kBlockHash, r);
    const CScript& script = auxpow.txParentCoinbase.vin[0].scriptSig;
    // prefix (4) + header (4), then the block hash itself, reversed.
    for (int i = 0; i < 32; i++) EXPECT_EQ(script[8 + i], kBlockHash.begin()[31 - i]);
    EXPECT_EQ(auxpow.nChainBranchIndex, 0);
    // A tree size of 2 with an empty branch is refused.
    r.treeSize = 2;
    std::string reason;
    // An empty branch stands for 2^0 = 1 slot, so the written 2 is the only thing wrong.
    EXPECT_FALSE(CheckAuxPow(BuildAuxPow(kBlockHash, r), kBlockHash, 8260, reason));
    EXPECT_EQ(reason, "auxpow merkle branch size does not match parent coinbase");
}

}  // namespace
