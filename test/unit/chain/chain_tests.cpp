/*
 * Checks the in-memory block index from the bottom up: single entries with their skip pointers,
 * median times and validity levels, then the map that owns them, the order in which candidate tips
 * are ranked, and the active chain with its forks and locators. Most tests let a HeaderTree build
 * linked entries and compare results with the vector of entries it returns, where the index is the
 * height. HeaderTree itself is tested near the end, because the other tests lean on it. The last
 * test reads the process-wide chain state and settings, so it holds only if nothing run earlier in
 * the same process has left them changed.
 */
#include "chain/block_map.h"
#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "primitives/undo.h"

#include "chain/header_tree.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

using headertree::HeaderSpec;
using headertree::HeaderTree;

namespace {

// Turns a locator's hashes into heights, so that the expected lists can be written as plain
// numbers. A hash the map does not know becomes -1, which shows up as a mismatch in the list
// instead of a null dereference.
std::vector<int> LocatorHeights(const CBlockLocator& locator, const BlockMap& map)
{
    std::vector<int> heights;
    for (const uint256& hash : locator.vHave) {
        const CBlockIndex* pindex = LookupBlockIndex(map, hash);
        heights.push_back(pindex ? pindex->nHeight : -1);
    }
    return heights;
}

TEST(BlockIndexTest, SkipHeights)
{
    // The table follows the binary form of the height. An even height loses its lowest set bit: 6
    // (110) gives 4 (100), and 14 gives 12. For an odd height the bit is cleared twice from the
    // height minus one, and one is added back: 15 goes 14, 12, 8 and ends at 9. Heights below 2
    // give 0.
    const struct {
        int height;
        int skip;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 4}, {7, 1}, {8, 0},
                 {12, 8}, {13, 1}, {14, 12}, {15, 9}, {1024, 0}, {1025, 1}, {1027, 1}, {1030, 1028}, {1031, 1025}};
    for (const auto& c : cases) EXPECT_EQ(GetSkipHeight(c.height), c.skip) << "height " << c.height;
}

TEST(BlockIndexTest, BuildSkipPointsAtTheSkipHeight)
{
    HeaderTree tree;
    const std::vector<CBlockIndex*> chain = tree.Chain(20);
    // Genesis has nothing below it to skip to, which is why the loop starts at height 1.
    EXPECT_EQ(chain[0]->pskip, nullptr);
    for (int h = 1; h <= 20; h++) EXPECT_EQ(chain[h]->pskip, chain[GetSkipHeight(h)]) << h;
    EXPECT_EQ(chain[6]->pskip->nHeight, 4);
    EXPECT_EQ(chain[7]->pskip->nHeight, 1);
    EXPECT_EQ(chain[12]->pskip->nHeight, 8);
    EXPECT_EQ(chain[13]->pskip->nHeight, 1);
}

TEST(BlockIndexTest, GetAncestorFindsEveryHeightOnALongChainAndItsFork)
{
    HeaderTree tree;
    const std::vector<CBlockIndex*> chain = tree.Chain(3000);
    // The branch leaves at 1500 and ends at 2200, so lookups from its tip have to cross from the
    // branch into the shared part.
    CBlockIndex* fork = tree.Extend(chain[1500], 700, HeaderSpec().Bits(0x207ffffe));

    for (int h : {3000, 2999, 2048, 2047, 1500, 1024, 777, 13, 12, 7, 6, 1, 0}) {
        EXPECT_EQ(chain[3000]->GetAncestor(h), chain[h]) << h;
    }
    // Every height from several starting points, checked against the parent walk.
    for (CBlockIndex* start : {chain[3000], chain[2345], chain[1023], fork}) {
        const CBlockIndex* walk = start;
        // The step after height 0 makes walk null, but the loop ends before it is used. ASSERT
        // stops at the first mismatch, as one bad pointer could otherwise fail thousands of times.
        for (int h = start->nHeight; h >= 0; h--, walk = walk->pprev) {
            ASSERT_EQ(start->GetAncestor(h), walk) << "from " << start->nHeight << " to " << h;
        }
    }
    const CBlockIndex* constTip = chain[3000];
    EXPECT_EQ(constTip->GetAncestor(42), chain[42]);

    EXPECT_EQ(chain[100]->GetAncestor(100), chain[100]);
    // A height below genesis or above the entry itself gives null; it is not moved to the nearest
    // valid height.
    EXPECT_EQ(chain[100]->GetAncestor(-1), nullptr);
    EXPECT_EQ(chain[100]->GetAncestor(101), nullptr);
    EXPECT_EQ(chain[0]->GetAncestor(0), chain[0]);
}

TEST(BlockIndexTest, MedianTimePast)
{
    HeaderTree tree;
    CBlockIndex* g = tree.Genesis(HeaderSpec().Time(1000));
    EXPECT_EQ(g->GetMedianTimePast(), 1000);
    // Two values: index 1 of the sorted pair, the later time, whichever comes first.
    EXPECT_EQ(tree.Add(g, HeaderSpec().Time(900))->GetMedianTimePast(), 1000);
    EXPECT_EQ(tree.Add(g, HeaderSpec().Time(1100))->GetMedianTimePast(), 1100);

    // Times out of order; only the last eleven count.
    const std::vector<uint32_t> times = {5000, 10, 20, 90, 30, 80, 40, 70, 50, 60, 100, 15, 85};
    CBlockIndex* pindex = g;
    // With genesis the chain has fourteen entries, so the tip's window of eleven leaves out 1000,
    // 5000 and 10.
    for (uint32_t t : times) pindex = tree.Add(pindex, HeaderSpec().Time(t));
    // The last eleven: 20 90 30 80 40 70 50 60 100 15 85 -> sorted, index 5 is 60.
    EXPECT_EQ(pindex->GetMedianTimePast(), 60);
    // Three values 1000, 5000, 10 -> 1000.
    EXPECT_EQ(HeaderTree::At(pindex, 2)->GetMedianTimePast(), 1000);
}

TEST(BlockIndexTest, ValidityLevels)
{
    CBlockIndex entry;
    // A new entry has status 0, which meets the unknown level and nothing above it.
    EXPECT_TRUE(entry.IsValid(BLOCK_VALID_UNKNOWN));
    EXPECT_FALSE(entry.IsValid(BLOCK_VALID_TREE));

    // The return value says whether the level went up, so repeating a level or asking for a lower
    // one gives false and leaves nStatus alone.
    EXPECT_TRUE(entry.RaiseValidity(BLOCK_VALID_TREE));
    EXPECT_EQ(entry.nStatus, static_cast<uint32_t>(BLOCK_VALID_TREE));
    EXPECT_FALSE(entry.RaiseValidity(BLOCK_VALID_TREE));     // already there
    EXPECT_FALSE(entry.RaiseValidity(BLOCK_VALID_HEADER));   // never lowered
    EXPECT_EQ(entry.nStatus, static_cast<uint32_t>(BLOCK_VALID_TREE));

    // Raising keeps the data bits.
    entry.nStatus |= BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO;
    EXPECT_TRUE(entry.RaiseValidity(BLOCK_VALID_SCRIPTS));
    EXPECT_EQ(entry.nStatus, static_cast<uint32_t>(BLOCK_VALID_SCRIPTS | BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO));
    EXPECT_TRUE(entry.IsValid(BLOCK_VALID_SCRIPTS));
    EXPECT_TRUE(entry.IsValid());

    // Either failure flag overrides the level: even the unknown level, which a fresh entry meets,
    // is refused, and RaiseValidity leaves the status untouched.
    for (uint32_t failed : {BLOCK_FAILED_VALID, BLOCK_FAILED_CHILD}) {
        CBlockIndex bad;
        bad.nStatus = BLOCK_VALID_TREE | failed;
        EXPECT_FALSE(bad.IsValid(BLOCK_VALID_UNKNOWN));
        EXPECT_FALSE(bad.RaiseValidity(BLOCK_VALID_SCRIPTS));
        EXPECT_EQ(bad.nStatus, BLOCK_VALID_TREE | failed);
    }
}

TEST(BlockIndexTest, EntryFromHeaderAndToString)
{
    HeaderTree tree;
    CBlockIndex* g = tree.Genesis();
    CBlockIndex* b = tree.Add(g, HeaderSpec().Version(0x20000400).Time(1234).Bits(0x1d00ffff).Nonce(77));
    const CBlockHeader header = HeaderTree::HeaderOf(b);
    // The entry's hash comes from its map key, while the other side is hashed again from the
    // rebuilt header, so a header field lost or altered on the way would show here.
    EXPECT_EQ(b->GetBlockHash(), header.GetHash());
    EXPECT_EQ(header.hashPrevBlock, g->GetBlockHash());
    EXPECT_EQ(b->nVersion, 0x20000400);
    EXPECT_EQ(b->GetBlockTime(), 1234);
    EXPECT_EQ(b->nBits, 0x1d00ffffu);
    EXPECT_EQ(b->nNonce, 77u);

    // Memory-only and stored fields of a new entry start at zero.
    const CBlockIndex fresh(header);
    // An entry made from a header alone has no hash pointer; EmplaceBlockIndex sets it when the
    // entry goes into a map.
    EXPECT_EQ(fresh.phashBlock, nullptr);
    EXPECT_EQ(fresh.pprev, nullptr);
    EXPECT_EQ(fresh.nHeight, 0);
    EXPECT_EQ(fresh.nStatus, 0u);
    EXPECT_EQ(fresh.nTx, 0u);
    EXPECT_EQ(fresh.nSequenceId, 0u);
    EXPECT_EQ(fresh.nLateBlocks, 0);
    EXPECT_TRUE(fresh.nChainWork == 0);

    const std::string text = b->ToString();
    // The text begins with a pointer value that differs from run to run, so only the parts before
    // and after it are compared. Searching backwards from position 0 makes this a test for the
    // prefix.
    EXPECT_EQ(text.rfind("CBlockIndex(pprev=", 0), 0u) << text;
    EXPECT_NE(text.find(", nHeight=1, merkle=" + b->hashMerkleRoot.ToString() +
                        ", hashBlock=" + b->GetBlockHash().ToString() + ")"),
              std::string::npos)
        << text;
}

TEST(BlockMapTest, EmplaceOwnsEntriesAndPointsAtItsKey)
{
    BlockMap map;
    uint256 hash;
    hash.begin()[0] = 0x42;
    CBlockIndex* a = EmplaceBlockIndex(map, hash);
    ASSERT_NE(a, nullptr);
    // The entry borrows the key stored in the map and holds no copy, so its hash is readable only
    // as long as that key stays in place.
    EXPECT_EQ(a->phashBlock, &map.find(hash)->first);
    EXPECT_EQ(a->GetBlockHash(), hash);
    a->nHeight = 9;
    EXPECT_EQ(EmplaceBlockIndex(map, hash), a);  // an existing entry is kept as it is
    EXPECT_EQ(a->nHeight, 9);
    EXPECT_EQ(LookupBlockIndex(map, hash), a);
    EXPECT_EQ(LookupBlockIndex(map, uint256()), nullptr);

    // Growing the map moves no key.
    for (int i = 1; i < 2000; i++) {
        uint256 h;
        h.begin()[0] = static_cast<unsigned char>(i);
        h.begin()[1] = static_cast<unsigned char>(i >> 8);
        // Bytes 0 and 1 spell out i, and byte 5 keeps these keys apart from the first one. Without
        // it, i = 66 (0x42) would produce the first key again and the map would gain one entry
        // fewer.
        h.begin()[5] = 1;
        EmplaceBlockIndex(map, h);
    }
    EXPECT_EQ(*a->phashBlock, hash);

    // The hash function is the first eight bytes, little-endian.
    uint256 h;
    // Byte i holds i + 1, so the result shows where each byte went: byte 0 (01) is lowest, byte 7
    // (08) highest, and bytes 8 to 31 play no part.
    for (int i = 0; i < 32; i++) h.begin()[i] = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(BlockHasher()(h), static_cast<size_t>(0x0807060504030201ULL));
}

TEST(WorkComparatorTest, OrdersByWorkThenEarliestArrivalThenAddress)
{
    // One array makes the addresses rise with the index, so the tie-break by address has a known
    // outcome.
    CBlockIndex entries[4];
    entries[0].nChainWork = 10;
    entries[1].nChainWork = 20;
    entries[1].nSequenceId = 7;
    entries[2].nChainWork = 20;
    entries[2].nSequenceId = 3;  // arrived earlier than entries[1]: better
    entries[3].nChainWork = 20;
    entries[3].nSequenceId = 3;  // a tie in work and id: the address decides

    CBlockIndexWorkComparator less;
    EXPECT_TRUE(less(&entries[0], &entries[1]));
    EXPECT_FALSE(less(&entries[1], &entries[0]));
    EXPECT_TRUE(less(&entries[1], &entries[2]));
    EXPECT_FALSE(less(&entries[2], &entries[1]));
    // Same work and id: the higher address sorts first.
    EXPECT_TRUE(less(&entries[3], &entries[2]));
    EXPECT_FALSE(less(&entries[2], &entries[3]));
    // An entry must not sort before itself, or std::set could not recognise equal elements.
    EXPECT_FALSE(less(&entries[2], &entries[2]));

    // Loaded entries (id 0) beat every arrival of this run; ids compare unsigned.
    CBlockIndex loaded, late;
    loaded.nChainWork = 20;
    late.nChainWork = 20;
    // Read as a signed 32-bit number this id would be negative and count as earlier than 0, so
    // late would wrongly beat loaded.
    late.nSequenceId = 0x80000000u;
    EXPECT_TRUE(less(&late, &loaded));

    // From worst to best the set holds entries 0, 1, 3, 2 and then loaded, so the best candidate
    // is at rbegin.
    std::set<CBlockIndex*, CBlockIndexWorkComparator> candidates{&entries[0], &entries[1], &entries[2],
                                                                 &entries[3], &loaded};
    EXPECT_EQ(*candidates.rbegin(), &loaded);
    // erase finds the element through the comparator, so an entry's work and sequence id must not
    // change while it is in the set.
    candidates.erase(&loaded);
    EXPECT_EQ(*candidates.rbegin(), &entries[2]);
    EXPECT_EQ(*candidates.begin(), &entries[0]);
}

TEST(ActiveChainTest, EmptyChain)
{
    CChain chain;
    EXPECT_EQ(chain.Genesis(), nullptr);
    EXPECT_EQ(chain.Tip(), nullptr);
    // The height is one less than the number of entries, so -1 means empty and 0 means genesis
    // alone.
    EXPECT_EQ(chain.Height(), -1);
    EXPECT_EQ(chain[0], nullptr);
    // chain[0] is null here as well, so a plain comparison of pointers would wrongly report null
    // as contained.
    EXPECT_FALSE(chain.Contains(nullptr));
    EXPECT_EQ(chain.Next(nullptr), nullptr);
    EXPECT_TRUE(chain.GetLocator().IsNull());
    EXPECT_EQ(chain.FindFork(nullptr), nullptr);

    HeaderTree tree;
    CBlockIndex* tip = tree.Extend(tree.Genesis(), 3);
    EXPECT_EQ(chain.FindFork(tip), nullptr);
    EXPECT_FALSE(chain.Contains(tip));
}

TEST(ActiveChainTest, SetTipAccessAndSwitchingBranches)
{
    HeaderTree tree;
    const std::vector<CBlockIndex*> main = tree.Chain(10);
    CBlockIndex* forkTip = tree.Extend(main[6], 2, HeaderSpec().Bits(0x207ffffe));  // heights 7, 8

    CChain chain;
    chain.SetTip(main[10]);
    EXPECT_EQ(chain.Height(), 10);
    EXPECT_EQ(chain.Genesis(), main[0]);
    EXPECT_EQ(chain.Tip(), main[10]);
    for (int h = 0; h <= 10; h++) EXPECT_EQ(chain[h], main[h]);
    EXPECT_EQ(chain[11], nullptr);
    EXPECT_EQ(chain[-1], nullptr);
    EXPECT_TRUE(chain.Contains(main[4]));
    // forkTip has height 8, which the chain also reaches, so comparing heights is not enough: the
    // entry at that height has to be the same one.
    EXPECT_FALSE(chain.Contains(forkTip));
    EXPECT_EQ(chain.Next(main[4]), main[5]);
    EXPECT_EQ(chain.Next(main[10]), nullptr);  // the tip
    EXPECT_EQ(chain.Next(forkTip), nullptr);   // not on the chain

    // A shorter branch: the surplus goes, the shared part stays.
    chain.SetTip(forkTip);
    EXPECT_EQ(chain.Height(), 8);
    EXPECT_EQ(chain.Tip(), forkTip);
    EXPECT_EQ(chain[6], main[6]);
    EXPECT_EQ(chain[7], forkTip->pprev);
    // Height 7 is still in range, but the branch's entry has replaced main[7] there.
    EXPECT_FALSE(chain.Contains(main[7]));
    EXPECT_EQ(chain.FindFork(main[10]), main[6]);

    // Back, and then down to an ancestor.
    chain.SetTip(main[10]);
    EXPECT_TRUE(chain.Contains(main[7]));
    EXPECT_FALSE(chain.Contains(forkTip->pprev));
    // Moving to an ancestor only cuts the chain: main[4] to main[10] leave it, though the tree
    // still holds them.
    chain.SetTip(main[3]);
    EXPECT_EQ(chain.Height(), 3);
    EXPECT_EQ(chain.Next(main[3]), nullptr);
    // A null tip empties the chain, which ActiveChainFixture relies on to clear chainActive after
    // a test.
    chain.SetTip(nullptr);
    EXPECT_EQ(chain.Height(), -1);
}

TEST(ActiveChainTest, FindFork)
{
    HeaderTree tree;
    const std::vector<CBlockIndex*> main = tree.Chain(20);
    CBlockIndex* shortFork = tree.Extend(main[12], 3, HeaderSpec().Bits(0x207ffffe));  // to 15
    CBlockIndex* longFork = tree.Extend(main[5], 30, HeaderSpec().Bits(0x207ffffd));   // to 35

    CChain chain;
    chain.SetTip(main[20]);
    EXPECT_EQ(chain.FindFork(main[17]), main[17]);
    EXPECT_EQ(chain.FindFork(main[20]), main[20]);
    EXPECT_EQ(chain.FindFork(shortFork), main[12]);
    // The chain has no entry at 35 to compare with. The two have heights in common from 20 down,
    // but the same entries only from 5 down.
    EXPECT_EQ(chain.FindFork(longFork), main[5]);  // above the chain's height
    EXPECT_EQ(chain.FindFork(nullptr), nullptr);

    // An entry of another tree shares nothing.
    HeaderTree other;
    // Both chains reach height 0, but with different genesis entries, so the answer is null and
    // not the lowest common height.
    EXPECT_EQ(chain.FindFork(other.Extend(other.Genesis(HeaderSpec().Time(7)), 4)), nullptr);
}

TEST(ActiveChainTest, LocatorsOnAndOffTheChain)
{
    HeaderTree tree;
    const std::vector<CBlockIndex*> main = tree.Chain(20);
    CChain chain;
    chain.SetTip(main[20]);

    // The first twelve hashes are one block apart, 20 down to 9. After that the step doubles: 2
    // leads to 7 and 4 leads to 3, and the next step of 8 would pass genesis, so it stops at 0.
    const std::vector<int> expected = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 7, 3, 0};
    EXPECT_EQ(LocatorHeights(chain.GetLocator(), tree.Map()), expected);
    EXPECT_EQ(LocatorHeights(chain.GetLocator(main[20]), tree.Map()), expected);
    EXPECT_EQ(LocatorHeights(chain.GetLocator(main[0]), tree.Map()), std::vector<int>{0});
    EXPECT_EQ(LocatorHeights(chain.GetLocator(main[5]), tree.Map()), (std::vector<int>{5, 4, 3, 2, 1, 0}));

    // From a side branch the locator walks the branch, then the shared part.
    CBlockIndex* forkTip = tree.Extend(main[8], 16, HeaderSpec().Bits(0x207ffffe));  // height 24
    const CBlockLocator side = chain.GetLocator(forkTip);
    EXPECT_EQ(LocatorHeights(side, tree.Map()),
              (std::vector<int>{24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 11, 7, 0}));
    // Both branches have entries at heights 9 to 20, so the list of heights alone could not show
    // that the hashes were taken from the right one.
    for (const uint256& hash : side.vHave) {
        const CBlockIndex* pindex = LookupBlockIndex(tree.Map(), hash);
        EXPECT_EQ(forkTip->GetAncestor(pindex->nHeight), pindex);
    }
    EXPECT_EQ(side.vHave.back(), main[0]->GetBlockHash());

    // A long chain: steps double, and the last hash is genesis.
    const std::vector<CBlockIndex*> longChain = tree.Chain(100000, HeaderSpec().Bits(0x207ffff0));
    CChain big;
    big.SetTip(longChain.back());
    const CBlockLocator locator = big.GetLocator();
    // Twelve hashes reach down to 99989, and steps of 2, 4 and so on up to 65536 add sixteen more,
    // which makes 28.
    EXPECT_LT(locator.vHave.size(), 32u);
    EXPECT_EQ(locator.vHave.back(), longChain[0]->GetBlockHash());
}

TEST(HeaderTreeTest, ForksAlgorithmsAndWork)
{
    HeaderTree tree;
    tree.SetWorkFunction([](const CBlockIndex& entry) { return arith_uint256(entry.nHeight + 1); });
    CBlockIndex* g = tree.Genesis();
    CBlockIndex* a = tree.Extend(g, {HeaderSpec().Version(headertree::MakeVersion(BLOCK_VERSION_X11)),
                                     HeaderSpec().Version(headertree::MakeVersion(BLOCK_VERSION_SHA256D, true)),
                                     HeaderSpec().Work(arith_uint256(100))});
    EXPECT_EQ(a->nHeight, 3);
    EXPECT_EQ(a->pprev->nVersion, 0x20000300);
    EXPECT_EQ(a->pprev->pprev->nVersion, 0x20000400);
    // Genesis and heights 1 and 2 get height + 1 from the work function, and the third block's own
    // Work value replaces it, giving 106.
    EXPECT_TRUE(a->nChainWork == 1 + 2 + 3 + 100);
    EXPECT_EQ(a->nTime, g->nTime + 3 * tree.spacing);
    EXPECT_EQ(a->nChainTx, 4u);

    // Siblings with the same spec are still different headers.
    CBlockIndex* s1 = tree.Add(g);
    // The map is keyed by hash, and emplacing a known hash returns the existing entry, so two
    // equal headers would collapse into one.
    CBlockIndex* s2 = tree.Add(g);
    EXPECT_NE(s1, s2);
    EXPECT_NE(s1->GetBlockHash(), s2->GetBlockHash());

    // An entry without data breaks its descendants' transaction count.
    CBlockIndex* hole = tree.Add(g, HeaderSpec().Tx(0).Status(BLOCK_VALID_TREE));
    EXPECT_EQ(hole->nChainTx, 0u);
    // The child has a transaction of its own, but its total stays 0 because the count up to its
    // parent is unknown.
    EXPECT_EQ(tree.Add(hole)->nChainTx, 0u);
}

TEST(HeaderTreeTest, EntriesInATargetMapLeaveWithTheTree)
{
    BlockMap target;
    uint256 keep;
    keep.begin()[3] = 1;
    EmplaceBlockIndex(target, keep);
    {
        HeaderTree tree(target);
        tree.Extend(tree.Genesis(), 5);
        // Seven entries are the kept one, genesis and five blocks. The tree removes only what it
        // added, so ActiveChainFixture can build directly in mapBlockIndex.
        EXPECT_EQ(target.size(), 7u);
    }
    EXPECT_EQ(target.size(), 1u);
    EXPECT_NE(LookupBlockIndex(target, keep), nullptr);
}

TEST(ChainStateGlobalsTest, InitialValues)
{
    LOCK(cs_main);
    EXPECT_TRUE(mapBlockIndex.empty());
    EXPECT_EQ(chainActive.Height(), -1);
    EXPECT_EQ(pindexBestHeader, nullptr);
    EXPECT_EQ(pindexBestInvalid, nullptr);
    EXPECT_EQ(pindexBestForkTip, nullptr);
    EXPECT_EQ(pindexBestForkBase, nullptr);
    EXPECT_FALSE(fLargeWorkForkFound);
    EXPECT_FALSE(fLargeWorkInvalidChainFound);
    EXPECT_TRUE(setBlockIndexCandidates.empty());
    EXPECT_TRUE(mapBlocksUnlinked.empty());
    EXPECT_TRUE(setDirtyBlockIndex.empty());
    EXPECT_TRUE(mapRejectedBlocks.empty());
    EXPECT_EQ(pcoinsTip, nullptr);
    EXPECT_EQ(nLastBlockFile, 0);
    EXPECT_TRUE(setDirtyFileInfo.empty());
    EXPECT_FALSE(fCheckForPruning);
    // Numbering starts at 1 because 0 marks entries loaded from disk, which the work comparator
    // ranks ahead of later arrivals.
    EXPECT_EQ(nBlockSequenceId, 1u);
    for (const ThresholdConditionCache& cache : versionbitscache.caches) EXPECT_TRUE(cache.empty());
    EXPECT_EQ(std::size(warningcache), 29u);
    for (const ThresholdConditionCache& cache : warningcache) EXPECT_TRUE(cache.empty());

    EXPECT_FALSE(fImporting);
    EXPECT_FALSE(fReindex);
    // Of the four optional indexes only this one is on by default, so tests that need the others
    // must switch them on.
    EXPECT_TRUE(fTxIndex);
    EXPECT_FALSE(fAddressIndex);
    EXPECT_FALSE(fTimestampIndex);
    EXPECT_FALSE(fSpentIndex);
    EXPECT_FALSE(fHavePruned);
    EXPECT_FALSE(fPruneMode);
    EXPECT_EQ(nPruneTarget, 0u);
    EXPECT_FALSE(fCheckBlockIndex);
    EXPECT_TRUE(fCheckpointsEnabled);
    EXPECT_TRUE(hashAssumeValid.IsNull());
    EXPECT_EQ(nCoinCacheUsage, 1500000u);
    EXPECT_EQ(nScriptCheckThreads, 0);
    EXPECT_TRUE(fRequireStandard);
    EXPECT_TRUE(fIsBareMultisigStd);
    EXPECT_EQ(nBytesPerSigOp, 20u);
    EXPECT_EQ(minRelayTxFee.GetFeePerK(), 1000);
    EXPECT_FALSE(fEnableReplacement);
    EXPECT_TRUE(fAlerts);
    EXPECT_TRUE(fChainGuard);
    EXPECT_EQ(miningAlgo, 1);
    EXPECT_EQ(MAX_INPUTS_PER_TX_UNDO, 48780u);
}

}  // namespace
