/*
 * Builds merkle proofs for chosen transactions of a block, passes them through their wire form and
 * checks what a reader extracts. A proof is a transaction count, a list of hashes and packed flag
 * bits. Extraction walks the tree with them, returns the merkle root and fills in the matched ids,
 * or returns a null root when the parts do not fit together. Some proofs come from the tree's
 * constructor, others are put together by hand to reach states the constructor would not produce.
 * The last tests go one level up, to a block header joined with such a proof, chosen by a bloom
 * filter or by a set of ids.
 */
#include "p2p/merkle_block.h"

#include "net/bloom_filter.h"
#include "primitives/merkle.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "chain/tx_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

uint256 Id(uint32_t n)
{
    return chaintest::TestHash(n);
}

// The id at position i is Id(i), so a test can name an expected leaf without keeping the list.
std::vector<uint256> Ids(uint32_t count)
{
    std::vector<uint256> ids;
    for (uint32_t i = 0; i < count; i++) ids.push_back(Id(i));
    return ids;
}

// A proof read from its wire parts: the count, the hashes and the flag bytes as given.
CPartialMerkleTree ReadProof(uint32_t nTransactions, const std::vector<uint256>& vHash, const Bytes& vFlagBytes)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << nTransactions << vHash << vFlagBytes;
    CPartialMerkleTree tree;
    ss >> tree;
    // The tree must take exactly the three parts written, with no bytes left over.
    EXPECT_TRUE(ss.empty());
    return tree;
}

Bytes Serialized(const CPartialMerkleTree& tree)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << tree;
    return Bytes(ss.begin(), ss.end());
}

// Extraction then works on what a receiver would hold, not on the object the sender built.
CPartialMerkleTree RoundTrip(const CPartialMerkleTree& tree)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << tree;
    CPartialMerkleTree read;
    ss >> read;
    return read;
}

} // namespace

TEST(MerkleBlock, OneTransactionIsItsOwnRoot)
{
    const std::vector<uint256> ids{Id(7)};
    // With one transaction the leaf is the root, so its hash is in the proof whether it matched or
    // not. Only the flag differs.
    for (const bool fMatch : {true, false}) {
        const CPartialMerkleTree tree(ids, {fMatch});
        // Count 1, one hash (the id itself), one flag byte holding the match flag.
        CDataStream expected(SER_NETWORK, PROTOCOL_VERSION);
        expected << uint32_t{1} << ids << Bytes{static_cast<unsigned char>(fMatch)};
        EXPECT_EQ(Serialized(tree), Bytes(expected.begin(), expected.end()));

        CPartialMerkleTree read = RoundTrip(tree);
        std::vector<uint256> matches;
        EXPECT_EQ(read.ExtractMatches(matches), Id(7));
        // No match is not a refusal: the root still comes back and the list is empty.
        EXPECT_EQ(matches, fMatch ? ids : std::vector<uint256>{});
    }
}

TEST(MerkleBlock, ThreeTransactionsWithTheThirdMatched)
{
    const std::vector<uint256> ids = Ids(3);
    const CPartialMerkleTree tree(ids, {false, false, true});
    // Bits 1 (root), 0 (left pair, not descended), 1 (right node), 1 (the third leaf): 0x0d.
    // Hashes: the left pair's hash, then the third id.
    const std::vector<uint256> vHash{MerkleParent(ids[0], ids[1]), ids[2]};
    CDataStream expected(SER_NETWORK, PROTOCOL_VERSION);
    // Flag bits are packed lowest first, so 1, 0, 1, 1 gives 1 + 4 + 8.
    expected << uint32_t{3} << vHash << Bytes{0x0d};
    EXPECT_EQ(Serialized(tree), Bytes(expected.begin(), expected.end()));

    CPartialMerkleTree read = RoundTrip(tree);
    std::vector<uint256> matches;
    const uint256 root = read.ExtractMatches(matches);
    EXPECT_EQ(root, ComputeMerkleRoot(ids));
    // A row with an odd number of nodes pairs its last one with itself, so the third id is hashed
    // with itself.
    EXPECT_EQ(root, MerkleParent(MerkleParent(ids[0], ids[1]), MerkleParent(ids[2], ids[2])));
    EXPECT_EQ(matches, std::vector<uint256>{ids[2]});

    // Extracting again from the same proof gives the same answer.
    std::vector<uint256> again;
    EXPECT_EQ(read.ExtractMatches(again), root);
    EXPECT_EQ(again, matches);
}

TEST(MerkleBlock, InconsistentProofsAreRefused)
{
    const std::vector<uint256> ids = Ids(3);
    const uint256 h01 = MerkleParent(ids[0], ids[1]);
    const uint256 root = ComputeMerkleRoot(ids);
    const uint256 h = Id(50);
    const uint256 h2 = Id(51);
    struct Case {
        const char* name;
        uint32_t nTransactions;
        std::vector<uint256> vHash;
        Bytes vFlags;
        uint256 expectedRoot; // zero for a refusal
        size_t nMatches;      // of an accepted proof
    };
    // The low four bits of 0xfd are those of 0x0d, so only padding differs. A spare flag byte or
    // hash is refused because extraction must use up what it was given. 0x07 descends from the
    // root and matches both leaves; equal children are refused there, since repeating a node can
    // give a longer list the root of a shorter one. The count may be 33333 but not 33334, and one
    // hash with a zero bit covers the whole tree.
    const std::vector<Case> cases = {
        {"the proof as built", 3, {h01, ids[2]}, {0x0d}, root, 1},
        {"set padding bits are not read", 3, {h01, ids[2]}, {0xfd}, root, 1},
        {"one flag byte too many", 3, {h01, ids[2]}, {0x0d, 0x00}, uint256(), 0},
        {"one hash too many", 3, {h01, ids[2], h}, {0x0d}, uint256(), 0},
        {"one hash too few", 3, {h01}, {0x0d}, uint256(), 0},
        {"no flag bits", 3, {h01, ids[2]}, {}, uint256(), 0},
        {"no transactions", 0, {}, {0x00}, uint256(), 0},
        {"more hashes than transactions", 1, {h, h2}, {0x00}, uint256(), 0},
        {"two leaves with equal hashes", 2, {h, h}, {0x07}, uint256(), 0},
        {"two leaves with distinct hashes", 2, {h, h2}, {0x07}, MerkleParent(h, h2), 2},
        {"33333 transactions under one hash", 33333, {h}, {0x00}, h, 0},
        {"33334 transactions", 33334, {h}, {0x00}, uint256(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPartialMerkleTree tree = ReadProof(c.nTransactions, c.vHash, c.vFlags);
        // The list starts with a stale id, so an accepted proof must clear it: the case with no
        // matches expects a size of zero.
        std::vector<uint256> matches{Id(99)};
        EXPECT_EQ(tree.ExtractMatches(matches), c.expectedRoot);
        // After a refusal only the null root counts; the content of the list is left open.
        if (!c.expectedRoot.IsNull()) {
            EXPECT_EQ(matches.size(), c.nMatches);
        }
    }
}

TEST(MerkleBlock, AFailedTreeStaysBadUntilReadAgain)
{
    // A tree that was never read or built already counts as bad.
    CPartialMerkleTree empty;
    std::vector<uint256> matches;
    EXPECT_TRUE(empty.ExtractMatches(matches).IsNull());

    const uint256 h = Id(50);
    CPartialMerkleTree tree = ReadProof(2, {h, h}, {0x07});
    EXPECT_TRUE(tree.ExtractMatches(matches).IsNull());
    // The second call must not succeed by starting from what the first one left behind.
    EXPECT_TRUE(tree.ExtractMatches(matches).IsNull());

    CDataStream good(SER_NETWORK, PROTOCOL_VERSION);
    good << uint32_t{2} << std::vector<uint256>{h, Id(51)} << Bytes{0x07};
    // Reading a new proof into the same object clears the failure. The two leaves now differ, so
    // the root is their parent.
    good >> tree;
    EXPECT_EQ(tree.ExtractMatches(matches), MerkleParent(h, Id(51)));
}

TEST(MerkleBlock, NoTransactionsBuildsAnUnusableTree)
{
    // Building from nothing does not fail by itself. The count of zero goes over the wire, and
    // extraction then refuses it.
    const CPartialMerkleTree tree(std::vector<uint256>{}, std::vector<bool>{});
    EXPECT_EQ(tree.GetNumTransactions(), 0u);
    CPartialMerkleTree read = RoundTrip(tree);
    std::vector<uint256> matches;
    EXPECT_TRUE(read.ExtractMatches(matches).IsNull());
}

// Random trees of many sizes and match densities: the proof extracts the block's merkle root
// and exactly the matched ids, its flag bytes have no spare byte, and tampering with any hash
// or any used flag bit never yields the true root with the same matches.
TEST(MerkleBlock, RandomMatchSetsRoundTrip)
{
    // The fixed seed lets a failure be repeated. The sizes sit on and around powers of two, where
    // rows turn odd and the tree gains a level.
    std::mt19937 rng(20240601);
    const std::vector<uint32_t> sizes{1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100, 255, 257, 1000};
    for (const uint32_t n : sizes) {
        const std::vector<uint256> ids = Ids(n);
        const uint256 root = ComputeMerkleRoot(ids);
        // The end values are the extremes: at 0.0 the root hash alone is the proof, at 1.0 every
        // leaf is in it.
        for (const double density : {0.0, 0.05, 0.3, 1.0}) {
            SCOPED_TRACE(testing::Message() << n << " transactions, density " << density);
            std::bernoulli_distribution draw(density);
            std::vector<bool> vMatch(n);
            std::vector<uint256> expected;
            for (uint32_t i = 0; i < n; i++) {
                vMatch[i] = draw(rng);
                if (vMatch[i]) expected.push_back(ids[i]);
            }
            const CPartialMerkleTree tree(ids, vMatch);
            CPartialMerkleTree read = RoundTrip(tree);
            std::vector<uint256> matches;
            ASSERT_EQ(read.ExtractMatches(matches), root);
            EXPECT_EQ(matches, expected);
            EXPECT_EQ(read.GetNumTransactions(), n);

            // Tamper with a hash, or with a flag bit every proof reads (bit 0, and all bits but
            // the last byte's, which may hold padding).
            CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
            ss << tree;
            uint32_t nTransactions;
            std::vector<uint256> vHash;
            Bytes vFlags;
            // Takes the proof apart into its wire parts, so that one can be changed while the
            // others stay as built.
            ss >> nTransactions >> vHash >> vFlags;
            const auto expectRefused = [&](const std::vector<uint256>& hashes, const Bytes& flags) {
                CPartialMerkleTree tampered = ReadProof(nTransactions, hashes, flags);
                std::vector<uint256> badMatches;
                const uint256 badRoot = tampered.ExtractMatches(badMatches);
                // The root alone would not do. Flipping the bit of a leaf still uses that leaf's
                // hash, so the root stays right and only the matches change.
                EXPECT_FALSE(badRoot == root && badMatches == expected);
            };
            // Takes the first and the last hash. With a single hash both are index 0 and the same
            // check runs twice.
            for (const size_t i : {size_t{0}, vHash.size() - 1}) {
                std::vector<uint256> hashes = vHash;
                hashes[i].begin()[31] ^= 0x80;
                expectRefused(hashes, vFlags);
            }
            // One flag byte gives 8 * 0 = 0, raised to 1 because the root's bit is always read.
            // With 1000 transactions all matched there are 2001 nodes, thus 251 bytes and 2000
            // sure bits, cut to 96 to keep the test short.
            const size_t nSurelyRead = std::max<size_t>(1, std::min<size_t>(8 * (vFlags.size() - 1), 96));
            for (size_t bit = 0; bit < nSurelyRead; bit++) {
                Bytes flags = vFlags;
                flags[bit / 8] ^= static_cast<unsigned char>(1 << (bit % 8));
                expectRefused(vHash, flags);
            }
        }
    }
}

TEST(MerkleBlock, FilterMatchesFollowSpentOutputs)
{
    // Four transactions: the filter knows a key hash that the second pays to; matching that
    // output adds its outpoint to the filter, so the fourth, which spends it, matches too.
    const Bytes keyHash(20, 0xab);
    CMutableTransaction payToKey = chaintest::MakeTx({COutPoint(Id(1), 0)}, {});
    payToKey.vout.emplace_back(10, CScript() << OP_DUP << OP_HASH160 << keyHash << OP_EQUALVERIFY << OP_CHECKSIG);
    CBlock block;
    block.vtx.emplace_back(chaintest::MakeCoinbase(CScript() << 1, 50));
    block.vtx.emplace_back(payToKey);
    block.vtx.emplace_back(chaintest::MakeTx({COutPoint(Id(2), 0)}, {20}));
    // The outpoint needs the final id of the second transaction, so that one must be complete and
    // in the block first.
    block.vtx.emplace_back(chaintest::MakeTx({COutPoint(block.vtx[1].GetHash(), 0)}, {5}));
    block.hashMerkleRoot = BlockMerkleRoot(block);

    // The low false positive rate keeps the unrelated third transaction from matching by chance.
    // BLOOM_UPDATE_ALL is what makes a matched output add its outpoint.
    CBloomFilter filter(10, 0.000001, 0, BLOOM_UPDATE_ALL);
    filter.Insert(keyHash);
    ASSERT_FALSE(filter.Contains(COutPoint(block.vtx[1].GetHash(), 0)));

    // Building the block changes the filter. Transactions are tested in block order, so the
    // outpoint added by the second is there when the fourth is reached.
    const CMerkleBlock merkleBlock(block, filter);
    EXPECT_TRUE(filter.Contains(COutPoint(block.vtx[1].GetHash(), 0)));
    ASSERT_EQ(merkleBlock.vMatchedTxn.size(), 2u);
    // An entry holds the position in the block, counted from zero with the coinbase, and the
    // transaction id.
    EXPECT_EQ(merkleBlock.vMatchedTxn[0], std::make_pair(uint32_t{1}, block.vtx[1].GetHash()));
    EXPECT_EQ(merkleBlock.vMatchedTxn[1], std::make_pair(uint32_t{3}, block.vtx[3].GetHash()));

    // On the wire: the 80 header bytes, then the tree; the matches stay behind.
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << merkleBlock;
    CDataStream header(SER_NETWORK, PROTOCOL_VERSION);
    header << static_cast<const CBlockHeader&>(block);
    // Version 4, two hashes of 32, then time, bits and nonce of 4 each make 80.
    ASSERT_EQ(header.size(), 80u);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), ss.begin()));

    CMerkleBlock read;
    ss >> read;
    EXPECT_TRUE(ss.empty());
    EXPECT_TRUE(read.vMatchedTxn.empty());
    EXPECT_EQ(read.header.GetHash(), block.GetHash());
    std::vector<uint256> matches;
    // This is how a receiver checks the proof: the extracted root must equal the one in the
    // header.
    EXPECT_EQ(read.txn.ExtractMatches(matches), block.hashMerkleRoot);
    EXPECT_EQ(matches, (std::vector<uint256>{block.vtx[1].GetHash(), block.vtx[3].GetHash()}));
}

TEST(MerkleBlock, IdSetMatchesLeaveNoMatchList)
{
    CBlock block;
    // The transactions spend different outpoints and pay different amounts, so their ids differ.
    for (uint32_t i = 0; i < 6; i++) block.vtx.emplace_back(chaintest::MakeTx({COutPoint(Id(i), 0)}, {i + 1}));
    block.hashMerkleRoot = BlockMerkleRoot(block);
    // The last id belongs to no transaction of the block and must be passed over without an error.
    const std::set<uint256> wanted{block.vtx[0].GetHash(), block.vtx[5].GetHash(), Id(1000)};

    CMerkleBlock merkleBlock(block, wanted);
    // The list of pairs is filled for a filter only; with a set of ids the matches are found in
    // the tree alone.
    EXPECT_TRUE(merkleBlock.vMatchedTxn.empty());
    std::vector<uint256> matches;
    EXPECT_EQ(merkleBlock.txn.ExtractMatches(matches), block.hashMerkleRoot);
    EXPECT_EQ(matches, (std::vector<uint256>{block.vtx[0].GetHash(), block.vtx[5].GetHash()}));
}
