/*
 * Checks the Merkle root and branch functions against a plain level-by-level tree built here, then
 * checks the script and key identifiers. Parent and NaiveRoot form the reference: they hash pairs
 * and repeat the last node of an odd level. Roots are compared with it, and branches must fold
 * back to the same root. The mutated flag is tested on its own, because a list with a repeated
 * tail can have the same root as the shorter list.
 */
#include "crypto/hash.h"
#include "primitives/merkle.h"
#include "primitives/script_ids.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tag goes in the first byte and its complement in the last, so different tags give different
// leaves and both ends of the hash matter. Tag 1 gives 01 at the front and fe at the back.
uint256 Leaf(unsigned char tag)
{
    uint256 h;
    *h.begin() = tag;
    *(h.begin() + 31) = static_cast<unsigned char>(~tag);
    return h;
}

// The parent by its definition: double SHA-256 of left || right.
uint256 Parent(const uint256& a, const uint256& b)
{
    std::vector<unsigned char> buf(a.begin(), a.end());
    buf.insert(buf.end(), b.begin(), b.end());
    return Hash(buf.begin(), buf.end());
}

// The whole tree level by level, the plain way.
uint256 NaiveRoot(std::vector<uint256> level)
{
    if (level.empty()) return uint256();
    while (level.size() > 1) {
        // An odd level pairs its last node with itself: {a, b, c} becomes {a, b, c, c}, then two
        // parents, then the root.
        if (level.size() % 2) level.push_back(level.back());
        std::vector<uint256> up;
        for (size_t i = 0; i < level.size(); i += 2) up.push_back(Parent(level[i], level[i + 1]));
        level = up;
    }
    return level[0];
}

TEST(Merkle, SmallTrees)
{
    const uint256 a = Leaf(1), b = Leaf(2), c = Leaf(3);
    // Set to true beforehand so that the check below proves the call writes false rather than
    // leaving the flag alone.
    bool mutated = true;
    EXPECT_TRUE(ComputeMerkleRoot({}, &mutated).IsNull());
    EXPECT_FALSE(mutated);

    mutated = true;
    EXPECT_EQ(ComputeMerkleRoot({a}, &mutated), a); // no hashing for one leaf
    EXPECT_FALSE(mutated);
    EXPECT_TRUE(ComputeMerkleBranch({a}, 0).empty());

    EXPECT_EQ(ComputeMerkleRoot({a, b}), Parent(a, b));
    EXPECT_EQ(ComputeMerkleBranch({a, b}, 0), std::vector<uint256>{b});
    EXPECT_EQ(ComputeMerkleBranch({a, b}, 1), std::vector<uint256>{a});

    mutated = true;
    const uint256 root3 = ComputeMerkleRoot({a, b, c}, &mutated);
    EXPECT_EQ(root3, Parent(Parent(a, b), Parent(c, c)));
    EXPECT_FALSE(mutated); // self-pairing of the odd level does not count

    // The fourth leaf is really present here, so the root equals that of three leaves and the flag
    // is what tells the two lists apart.
    EXPECT_EQ(ComputeMerkleRoot({a, b, c, c}, &mutated), root3);
    EXPECT_TRUE(mutated);
    ComputeMerkleRoot({a, a}, &mutated);
    EXPECT_TRUE(mutated);
    ComputeMerkleRoot({a, b, a, b}, &mutated);
    EXPECT_TRUE(mutated); // two equal subtrees paired with each other
    ComputeMerkleRoot({a, b, b, a}, &mutated);
    EXPECT_FALSE(mutated); // equal leaves that are never paired
    // The pairs are (a, b), (c, Leaf(4)) and (c, Leaf(5)): c occurs twice, but the parents differ
    // and no pair holds two equal nodes.
    ComputeMerkleRoot({a, b, c, Leaf(4), c, Leaf(5)}, &mutated);
    EXPECT_FALSE(mutated);

    // Positions start at 0, so 3 is the first one past the end; it gives an empty branch instead
    // of an error.
    EXPECT_TRUE(ComputeMerkleBranch({a, b, c}, 3).empty());
    EXPECT_TRUE(ComputeMerkleBranch({a, b, c}, 100).empty());
}

TEST(Merkle, EveryBranchFoldsBackToTheRoot)
{
    std::vector<uint256> leaves;
    // Sizes up to 33 cover the step past each power of two. The last one runs 33, 17, 9, 5, 3, 2,
    // 1 and so pairs a node with itself on five levels.
    for (unsigned int n = 1; n <= 33; ++n) {
        leaves.push_back(Leaf(static_cast<unsigned char>(n)));
        const uint256 root = ComputeMerkleRoot(leaves);
        ASSERT_EQ(root, NaiveRoot(leaves)) << n;
        for (uint32_t p = 0; p < n; ++p) {
            const std::vector<uint256> branch = ComputeMerkleBranch(leaves, p);
            EXPECT_EQ(ComputeMerkleRootFromBranch(leaves[p], branch, p), root) << n << " " << p;
        }
    }
    // Index bits above the branch length are ignored.
    const std::vector<uint256> four(leaves.begin(), leaves.begin() + 4);
    // Four leaves give a branch of two hashes, so only bits 0 and 1 of the index choose a side;
    // 0xf1 folds exactly like 1.
    EXPECT_EQ(ComputeMerkleRootFromBranch(four[1], ComputeMerkleBranch(four, 1), 1 | 0xf0),
              ComputeMerkleRoot(four));
}

TEST(Merkle, BlockRootOverTransactionHashes)
{
    CBlock block;
    CMutableTransaction tx;
    for (uint32_t i = 0; i < 3; ++i) {
        // Different lock times give the transactions different hashes; with equal ones the first
        // pair would already set the mutated flag.
        tx.nLockTime = i;
        block.vtx.emplace_back(tx);
    }
    std::vector<uint256> hashes;
    for (const auto& t : block.vtx) hashes.push_back(t.GetHash());
    bool mutated = true;
    EXPECT_EQ(BlockMerkleRoot(block, &mutated), NaiveRoot(hashes));
    EXPECT_FALSE(mutated);
    EXPECT_EQ(BlockMerkleBranch(block, 2), ComputeMerkleBranch(hashes, 2));

    // Repeating the last transaction leaves the root as it was but sets the flag.
    block.vtx.push_back(block.vtx.back());
    // The hashes list still holds three entries, so this compares a four-transaction block with
    // the three-leaf root.
    EXPECT_EQ(BlockMerkleRoot(block, &mutated), NaiveRoot(hashes));
    EXPECT_TRUE(mutated);
}

TEST(ScriptIds, ScriptIdIsHash160OfTheBytes)
{
    const CScript script = CScript() << OP_2 << OP_CHECKSIG;
    const CScriptID id(script);
    EXPECT_EQ(static_cast<const uint160&>(id), Hash160(script.begin(), script.end()));
    // An empty range at begin() hashes no bytes, which is what an empty script must give.
    EXPECT_EQ(CScriptID(CScript()), CScriptID(Hash160(script.begin(), script.begin())));
    EXPECT_EQ(CKeyID(std::vector<unsigned char>(20, 7)).GetHex(), "0707070707070707070707070707070707070707");

    CDataStream ss(SER_DISK, CLIENT_VERSION);
    ss << id << CKeyID(uint160(std::vector<unsigned char>(20, 1)));
    // Both identifiers are written as their bare 20 bytes, with no length prefix.
    EXPECT_EQ(ss.size(), 40u);
    CScriptID back;
    CKeyID key;
    ss >> back >> key;
    EXPECT_EQ(back, id);
    EXPECT_EQ(key, CKeyID(uint160(std::vector<unsigned char>(20, 1))));
}

} // namespace
