// Headers and blocks entering the node: header admission, the storage decision, the checks and
// their marks, the header-tip announcements, and template checks that change nothing.
#include "event_recorder.h"
#include "node_fixture.h"

#include "chain/block_read.h"
#include "chain/validation_state.h"
#include "chainparams/chainparams.h"
#include "util/log_capture.h"
#include "validation/algo_streak.h"

#include "chain/header_tree.h"

#include <memory>

using nodetest::FixtureBlocks;

namespace {

// Wraps the two ways in, a header alone and a whole block, so that a test can look at the verdict,
// the reject details and the index entry together.
class BlockAcceptanceTest : public nodetest::NodeTest
{
protected:
    struct Outcome {
        bool fAccepted;
        int nDoS;
        unsigned int nCode;
        std::string reason;
        CBlockIndex* pindex;
    };

    static Outcome AcceptHeader(const CBlockHeader& header)
    {
        LOCK(cs_main);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        const bool fAccepted = AcceptBlockHeader(header, state, Params(), &pindex);
        // Starts at 0 so that the outcome is defined even if IsInvalid does not write to it.
        int nDoS = 0;
        state.IsInvalid(nDoS);
        return {fAccepted, nDoS, state.GetRejectCode(), state.GetRejectReason(), pindex};
    }

    // Calls AcceptBlock directly, which lets a test choose fRequested and learn through pfNewBlock
    // whether this very call stored the block. Callers that don't care leave pfNewBlock null.
    static Outcome Accept(const CBlock& block, bool fRequested, bool* pfNewBlock = nullptr)
    {
        LOCK(cs_main);
        CValidationState state;
        CBlockIndex* pindex = nullptr;
        const bool fAccepted = AcceptBlock(block, state, Params(), &pindex, fRequested, nullptr, pfNewBlock);
        int nDoS = 0;
        state.IsInvalid(nDoS);
        return {fAccepted, nDoS, state.GetRejectCode(), state.GetRejectReason(), pindex};
    }

    // Takes cs_main itself, because Accept has released it by the time its outcome is examined.
    // The entry must not be null.
    static bool HasData(const CBlockIndex* pindex)
    {
        LOCK(cs_main);
        return (pindex->nStatus & BLOCK_HAVE_DATA) != 0;
    }
};

} // namespace

TEST_F(BlockAcceptanceTest, KnownHeadersAreAnsweredAtOnceAndGenesisIsAnnouncedEachTime)
{
    LoadFixture(5);
    nodetest::EventRecorder events;
    const Outcome known = AcceptHeader(FixtureBlocks()[3]);
    EXPECT_TRUE(known.fAccepted);
    EXPECT_EQ(known.pindex, Tip()->GetAncestor(3));
    EXPECT_TRUE(events.acceptedHeaders.empty());

    // Genesis is the exception to the silence above: its entry exists as well, yet two submissions
    // give two events.
    for (int i = 0; i < 2; i++) {
        const Outcome genesis = AcceptHeader(Params().GenesisBlock());
        EXPECT_TRUE(genesis.fAccepted);
        EXPECT_EQ(genesis.pindex, Tip()->GetAncestor(0));
    }
    EXPECT_EQ(events.acceptedHeaders.size(), 2u);
}

TEST_F(BlockAcceptanceTest, HeadersAreRefusedForTheirParents)
{
    LoadFixture(5);
    // A parent nobody has seen.
    CBlockHeader orphan = FixtureBlocks()[7];
    // Block 7 needs block 6, but the chain ends at 5. The reason text is the same as for a failed
    // parent further down; only the code and nDoS tell them apart, 0 and 10 here against
    // REJECT_INVALID and 100 there.
    Outcome outcome = AcceptHeader(orphan);
    EXPECT_FALSE(outcome.fAccepted);
    EXPECT_EQ(outcome.reason, "bad-prevblk");
    EXPECT_EQ(outcome.nCode, 0u);
    EXPECT_EQ(outcome.nDoS, 10);
    EXPECT_EQ(EntryOf(orphan.GetHash()), nullptr);

    // A failed parent, and the failed header itself once more.
    CBlockIndex* pindex5 = Tip();
    {
        LOCK(cs_main);
        CValidationState state;
        // This takes block 5 off the active chain, so its entry had to be fetched from Tip()
        // beforehand. The entry stays in the index with a failure mark, and both headers below run
        // into it.
        ASSERT_TRUE(InvalidateBlock(state, Params(), pindex5));
    }
    outcome = AcceptHeader(FixtureBlocks()[6]);
    EXPECT_EQ(outcome.reason, "bad-prevblk");
    EXPECT_EQ(outcome.nCode, REJECT_INVALID);
    EXPECT_EQ(outcome.nDoS, 100);
    // This header finds its own failed entry instead of a failed parent, so it is refused without
    // a penalty and the entry is still handed back.
    outcome = AcceptHeader(FixtureBlocks()[5]);
    EXPECT_FALSE(outcome.fAccepted);
    EXPECT_EQ(outcome.reason, "duplicate");
    EXPECT_EQ(outcome.nCode, 0u);
    EXPECT_EQ(outcome.nDoS, 0);
    EXPECT_EQ(outcome.pindex, pindex5);
}

TEST_F(BlockAcceptanceTest, HeadersStopAtTheFirstRefusalWithoutAHeaderTip)
{
    LoadFixture(5);
    CBlockHeader broken = FixtureBlocks()[7];
    broken.nNonce ^= 1; // almost certainly misses its target now
    ASSERT_FALSE(CheckProofOfWork(broken.GetHash(), broken.nBits, Params().GetConsensus()));
    // Headers are taken in order: 6 is good, the broken 7 fails its proof of work, and 8 is never
    // reached. What was accepted before the failure stays, so 6 keeps its entry.
    const std::vector<CBlockHeader> headers = {FixtureBlocks()[6], broken, FixtureBlocks()[8]};

    nodetest::EventRecorder events;
    CValidationState state;
    CBlockIndex* pindexLast = nullptr;
    EXPECT_FALSE(ProcessNewBlockHeaders(headers, state, Params(), &pindexLast));
    EXPECT_EQ(state.GetRejectReason(), "high-hash");
    EXPECT_NE(EntryOf(FixtureBlocks()[6].GetHash()), nullptr);
    EXPECT_EQ(EntryOf(FixtureBlocks()[8].GetHash()), nullptr);
    EXPECT_EQ(events.acceptedHeaders.size(), 1u);
    // Header 6 did extend the best header chain, but a batch that fails announces no header tip.
    EXPECT_TRUE(events.headerTips.empty());
    EXPECT_TRUE(events.uiHeaderTips.empty());

    // All good: one announcement of the best header, from both signal objects.
    const std::vector<CBlockHeader> good = {FixtureBlocks()[7], FixtureBlocks()[8]};
    CValidationState state2;
    // Header 7 finds its parent because 6 kept its entry from the failed batch. Each header has
    // its own accepted event, but the tip is announced once, after the whole batch, so only 8 is
    // named.
    EXPECT_TRUE(ProcessNewBlockHeaders(good, state2, Params(), &pindexLast));
    ASSERT_NE(pindexLast, nullptr);
    EXPECT_EQ(pindexLast->nHeight, 8);
    ASSERT_EQ(events.headerTips.size(), 1u);
    EXPECT_EQ(events.headerTips[0], pindexLast);
    ASSERT_EQ(events.uiHeaderTips.size(), 1u);
    EXPECT_EQ(events.uiHeaderTips[0], pindexLast);
    NotifyHeaderTip(); // unchanged: nothing
    EXPECT_EQ(events.headerTips.size(), 1u);
}

TEST_F(BlockAcceptanceTest, UnrequestedBlocksAreStoredOnlyWhenTheyAddWork)
{
    LoadFixture();
    CBlockIndex* pindex149 = Tip()->pprev;
    // A sibling of the tip: no more work than the tip.
    const CBlock sibling = MakeBlock(pindex149, {}, 0, 2);
    // Starts as true so that the false below shows that AcceptBlock wrote to it.
    bool fNewBlock = true;
    Outcome outcome = Accept(sibling, false, &fNewBlock);
    EXPECT_TRUE(outcome.fAccepted);
    EXPECT_FALSE(fNewBlock);
    // Acceptance is not storage: the call succeeds and the header gets its entry, but the block's
    // data is not kept.
    EXPECT_FALSE(HasData(outcome.pindex));

    // The same block at the same height, now requested: the request alone lifts the condition on
    // work.
    outcome = Accept(sibling, true, &fNewBlock);
    EXPECT_TRUE(outcome.fAccepted);
    EXPECT_TRUE(fNewBlock);
    EXPECT_TRUE(HasData(outcome.pindex));
    // Stored once, never again.
    outcome = Accept(sibling, true, &fNewBlock);
    EXPECT_TRUE(outcome.fAccepted);
    EXPECT_FALSE(fNewBlock);

    // A block on the tip adds work: stored unasked.
    const CBlock next = MakeBlock(Tip());
    outcome = Accept(next, false, &fNewBlock);
    EXPECT_TRUE(fNewBlock);
    EXPECT_TRUE(HasData(outcome.pindex));
}

TEST_F(BlockAcceptanceTest, AMutatedCopyLeavesNoMarkAndTheIntactCopyIsAccepted)
{
    LoadFixture();
    const CAmount nCoin = FixtureCoinbaseValue(1);
    // The spend leaves 1000 unclaimed as its fee, and the coinbase takes exactly that, so this
    // copy is valid.
    const CBlock block = MakeBlock(Tip(), {Spend({FixtureCoinbase(1)}, {ToKey(nCoin - 1000)})}, 1000);
    CBlock mutated = block;
    mutated.vtx[1] = CTransaction(Spend({FixtureCoinbase(2)}, {ToKey(nCoin - 1000)})); // the header stays as mined

    nodetest::EventRecorder events;
    EXPECT_FALSE(ProcessNewBlock(Params(), &mutated, true, nullptr, nullptr));
    ASSERT_EQ(events.checked.size(), 1u);
    EXPECT_EQ(events.checked[0].reason, "bad-txnmrklroot");
    CBlockIndex* pindex = EntryOf(block.GetHash());
    ASSERT_NE(pindex, nullptr);
    // Both copies share one header and so one hash and one index entry. A wrong merkle root only
    // shows that the delivered transactions don't belong to the header; a failure mark here would
    // also shut out the intact copy below.
    EXPECT_EQ(pindex->nStatus & BLOCK_FAILED_MASK, 0u);

    EXPECT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    EXPECT_EQ(Tip(), pindex);
}

TEST_F(BlockAcceptanceTest, ABlockThatBreaksARuleIsMarkedAndItsHeaderRefusedLater)
{
    LoadFixture();
    CBlock block = MakeBlock(Tip());
    CMutableTransaction secondCoinbase(block.vtx[0]);
    // The extra opcode gives the second coinbase a different txid from the first.
    secondCoinbase.vin[0].scriptSig << OP_2;
    block.vtx.emplace_back(secondCoinbase);
    // Mined again so that the header covers both coinbases. With the old header the block would
    // fail on its merkle root, like the mutated copy above, and would get no mark.
    Mine(block);

    nodetest::EventRecorder events;
    EXPECT_FALSE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));
    ASSERT_EQ(events.checked.size(), 1u);
    EXPECT_EQ(events.checked[0].reason, "bad-cb-multiple");
    CBlockIndex* pindex = EntryOf(block.GetHash());
    ASSERT_NE(pindex, nullptr);
    // Here the header commits to the broken contents, so no other copy under this hash can be
    // valid and the mark may stay.
    EXPECT_EQ(pindex->nStatus & BLOCK_FAILED_MASK, static_cast<uint32_t>(BLOCK_FAILED_VALID));
    EXPECT_EQ(AcceptHeader(block).reason, "duplicate");
}

TEST_F(BlockAcceptanceTest, EveryStoredBlockLogsItsAlgorithm)
{
    // Blocks 64, 65 and 66 each use a different algorithm, so the three together cover all the
    // algorithm names in the log.
    LoadFixture(63);
    LogCapture log;
    ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[64], true, nullptr, nullptr)); // X11
    ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[65], true, nullptr, nullptr)); // scrypt
    ASSERT_TRUE(ProcessNewBlock(Params(), &FixtureBlocks()[66], true, nullptr, nullptr)); // SHA256D
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Checking Block 64 with Algo 2 \nAlgo is X11 \n"), std::string::npos);
    EXPECT_NE(text.find("Checking Block 65 with Algo 1 \nAlgo is Scrypt \n"), std::string::npos);
    EXPECT_NE(text.find("Checking Block 66 with Algo 0 \nAlgo is SHA256 \n"), std::string::npos);
    EXPECT_NE(text.find("ProcessNewBlock : ACCEPTED\n"), std::string::npos);
}

TEST_F(BlockAcceptanceTest, TestBlockValidityChangesNothing)
{
    LoadFixture();
    const CAmount nCoin = FixtureCoinbaseValue(1);
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(nCoin - 1000)});
    const CBlock block = MakeBlock(Tip(), {spend}, 1000);
    // The coinbase claims 1001 while the spend pays a fee of 1000, one unit too much.
    CBlock overpaying = MakeBlock(Tip(), {spend}, 1001);

    const CBlockIndex* pindexTip = Tip();

    nodetest::EventRecorder events;
    // Held to the end of the test, since the checks below read the active chain, the coins and the
    // block index directly.
    LOCK(cs_main);
    CValidationState state;
    EXPECT_TRUE(TestBlockValidity(state, Params(), block, chainActive.Tip(), true, true)) << FormatStateMessage(state);
    CValidationState refused;
    EXPECT_FALSE(TestBlockValidity(refused, Params(), overpaying, chainActive.Tip(), false, true));
    EXPECT_EQ(refused.GetRejectReason(), "bad-cb-amount");

    EXPECT_EQ(chainActive.Tip(), pindexTip);
    // The coin the block would spend is still there and the output it would create is not, after
    // an accepted template as well as a refused one.
    EXPECT_TRUE(pcoinsTip->HaveCoin(FixtureCoinbase(1)));
    EXPECT_FALSE(pcoinsTip->HaveCoin(COutPoint(spend.GetHash(), 0)));
    EXPECT_EQ(pcoinsTip->GetBestBlock(), pindexTip->GetBlockHash());
    EXPECT_EQ(LookupBlockIndex(mapBlockIndex, block.GetHash()), nullptr);
    EXPECT_TRUE(events.checked.empty());
    EXPECT_TRUE(events.syncs.empty());
}

TEST(AlgoStreak, TheFourthBlockOfOneAlgorithmInTheWindowIsTooMany)
{
    // The heights in the table belong to the main network's rule, so its parameters are needed
    // here.
    SelectParams("main");
    const Consensus::Params& params = Params().GetConsensus();
    using headertree::HeaderSpec;
    using headertree::MakeVersion;
    const int32_t sha = MakeVersion(BLOCK_VERSION_SHA256D);
    // Scrypt is the algorithm without a version flag in these cases, hence the 0.
    const int32_t scrypt = MakeVersion(0);
    const int32_t x11 = MakeVersion(BLOCK_VERSION_X11);

    struct Case {
        const char* name;
        int nNewHeight;
        std::vector<int32_t> predecessors;  // oldest first, the parent last
        int32_t nVersion;
        bool fTooMany;
    };
    // A block is refused when it and its three direct predecessors share an algorithm and its
    // height lies strictly between 1028000 and nQVXOHeight. Only the new block's height counts: at
    // 1028001 the predecessors are at 1027998 to 1028000, outside the window, and still make the
    // streak.
    const std::vector<Case> cases = {
        {"three before it, first height of the window", 1028001, {sha, sha, sha}, sha, true},
        {"merged-mining flag ignored", 1028001, {sha, sha | BLOCK_VERSION_AUXPOW, sha}, sha, true},
        {"at the window's lower end", 1028000, {sha, sha, sha}, sha, false},
        {"at the QVXO height", params.nQVXOHeight, {sha, sha, sha}, sha, false},
        {"one below the QVXO height", params.nQVXOHeight - 1, {x11, x11, x11}, x11, true},
        {"only two in a row", 1028001, {sha, sha, scrypt}, scrypt, false},
        {"SHA256D, SHA256D, scrypt then SHA256D", 1028001, {sha, sha, scrypt}, sha, false},
        {"another algorithm", 1028001, {sha, sha, sha}, x11, false},
    };
    for (const Case& c : cases) {
        // Entries at the heights the case needs, the stretch below them left out.
        std::vector<std::unique_ptr<CBlockIndex>> entries;
        // For new height 1028001 and three predecessors this is 1027998, which puts the parent at
        // 1028000, right below the new block.
        const int nFirst = c.nNewHeight - static_cast<int>(c.predecessors.size());
        CBlockIndex* pprev = nullptr;
        for (size_t i = 0; i < c.predecessors.size(); i++) {
            // Each entry is allocated separately, so the pprev pointers stay valid while the
            // vector grows.
            entries.push_back(std::make_unique<CBlockIndex>());
            entries.back()->nVersion = c.predecessors[i];
            entries.back()->nHeight = nFirst + static_cast<int>(i);
            entries.back()->pprev = pprev;
            pprev = entries.back().get();
        }
        EXPECT_EQ(TooManyBlocksOfOneAlgo(pprev, c.nVersion, params), c.fTooMany) << c.name;
    }
    // A chain shorter than three meets the rule.
    CBlockIndex lone;
    lone.nVersion = sha;
    lone.nHeight = 1028001;
    // The height is inside the window and the algorithm matches, but the entry has no pprev, so
    // the walk back has to end at null without counting a streak.
    EXPECT_FALSE(TooManyBlocksOfOneAlgo(&lone, sha, params));
    // The selected parameters are global state, so regtest is put back for whatever runs next.
    SelectParams("regtest");
}
