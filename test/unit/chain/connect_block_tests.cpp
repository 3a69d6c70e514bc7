// Block connection against the coins: each rule refused with its reason in a table of tampered
// blocks on a real regtest chain, the OZR bank share on a parameter set with a bank address, the
// script checks inline and on the script-check threads, and what connecting writes.
#include "disk_chain.h"

#include "hooks_test_util.h"
#include "test_chain_params.h"

#include "chain/block_script_flags.h"
#include "chain/masternode_hooks.h"
#include "chain/script_check_threads.h"
#include "chain/sigops.h"
#include "chain/undo_io.h"
#include "primitives/undo.h"
#include "chain/validation_interface.h"
#include "script/script_flags.h"
#include "textforms/base58_address.h"
#include "util/adjusted_time.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace chaintest;

struct Outcome {
    bool fOk = false;
    std::string reason;
    int nDoS = 0;
    unsigned int nCode = 0;
};

class ConnectBlockTest : public DiskChainTest
{
protected:
    void SetUp() override
    {
        DiskChainTest::SetUp();
        // The coinbases of heights 1 to 5 are mature for the next block.
        Grow(COINBASE_MATURITY + 5);
        v1 = CoinbaseOf(1).vout[0].nValue;
    }

    // Stores the block on the tip and connects it to a scratch view that is then dropped.
    Outcome Try(const CBlock& block, const CChainParams& chainparams = Params(), bool fJustCheck = false)
    {
        CBlockIndex* pindex = Store(block);
        LOCK(cs_main);
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        Outcome outcome;
        outcome.fOk = ConnectBlock(block, state, pindex, view, chainparams, fJustCheck);
        state.IsInvalid(outcome.nDoS);
        outcome.reason = state.GetRejectReason();
        outcome.nCode = state.GetRejectCode();
        if (outcome.fOk) {
            EXPECT_EQ(view.GetBestBlock(), fJustCheck ? chainActive.Tip()->GetBlockHash() : block.GetHash());
        }
        return outcome;
    }

    // Changes the coinbase of block and mines it again.
    static void EditCoinbase(CBlock& block, const std::function<void(CMutableTransaction&)>& edit)
    {
        CMutableTransaction coinbase(block.vtx[0]);
        edit(coinbase);
        block.vtx[0] = CTransaction(coinbase);
        Finish(block);
    }

    // A spend of coinbase 1 to the key with an output of nSigOps signature checks beside.
    CBlock WithLegacySigOps(unsigned int nSigOps)
    {
        CScript checks;
        for (unsigned int i = 0; i < nSigOps; i++) checks << OP_CHECKSIG;
        return MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000), CTxOut(0, checks)})}, 1000);
    }

    // Forty pay-to-script-hash outputs whose redeem scripts hold 500 signature checks each, all
    // spent in the same block at block time nTime.
    CBlock WithScriptHashSigOps(uint32_t nTime)
    {
        CScript redeem;
        for (int i = 0; i < 500; i++) redeem << OP_CHECKSIG;
        const CScript p2sh = GetScriptForDestination(CScriptID(redeem));
        const CAmount each = (v1 - 4000) / 40;
        const CMutableTransaction fund = Spend({CoinbaseOut(1)}, std::vector<CTxOut>(40, CTxOut(each, p2sh)));
        CMutableTransaction spend;
        for (uint32_t n = 0; n < 40; n++) {
            spend.vin.emplace_back(COutPoint(fund.GetHash(), n), CScript() << std::vector<unsigned char>(redeem.begin(), redeem.end()));
        }
        spend.vout.push_back(ToKey(40 * each - 1000));
        CBlock block = MakeBlock({fund, spend}, v1 - 40 * each + 1000);
        block.nTime = nTime;
        Finish(block);
        return block;
    }

    CAmount v1 = 0;
};

// The masternode layer refusing every payee.
class RefusingPayees : public CMasternodeLayerHooks
{
public:
    bool IsBlockPayeeValid(const CTransaction&, int, CAmount) const override { return false; }
};

TEST_F(ConnectBlockTest, EachRuleRefusedWithItsReason)
{
    const int nTip = chainActive.Height();
    // A spend of coinbase 1 and a spend of that, in either order.
    const auto spendPair = [&](bool fSecondFirst) {
        const CMutableTransaction first = Spend({CoinbaseOut(1)}, {ToKey(v1)});
        const CMutableTransaction second = Spend({COutPoint(first.GetHash(), 0)}, {ToKey(v1)});
        return fSecondFirst ? MakeBlock({second, first}) : MakeBlock({first, second});
    };
    const auto wrongMerkleRoot = [&] {
        CBlock b = MakeBlock();
        b.hashMerkleRoot = uint256();
        Mine(b);
        return b;
    };
    const struct {
        const char* name;
        std::function<CBlock()> make;
        bool fOk;
        const char* reason;  // a prefix of the reject reason
        int nDoS;
        bool fJustCheck;
    } cases[] = {
        {"a valid spend", [&] { return MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)})}, 1000); }, true, "", 0,
         false},
        {"an unspent output made again",
         [&] {
             CBlock b = MakeBlock();
             b.vtx[0] = CoinbaseOf(3);
             Finish(b);
             return b;
         },
         false, "bad-txns-BIP30", 100, false},
        {"an input nobody made", [&] { return MakeBlock({Spend({COutPoint(TestHash(7), 0)}, {ToKey(1)})}); }, false,
         "bad-txns-inputs-missingorspent", 100, false},
        {"an output of a later transaction of the block", [&] { return spendPair(true); }, false,
         "bad-txns-inputs-missingorspent", 100, false},
        {"an output of an earlier transaction of the block", [&] { return spendPair(false); }, true, "", 0, false},
        {"one coin spent twice",
         [&] {
             return MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1)}), Spend({CoinbaseOut(1)}, {ToKey(v1 - 1)})}, 1);
         },
         false, "bad-txns-inputs-missingorspent", 100, false},
        {"a coinbase spent too early", [&] { return MakeBlock({Spend({CoinbaseOut(nTip - 3)}, {ToKey(1)})}); }, false,
         "bad-txns-premature-spend-of-coinbase", 0, false},
        {"more paid out than spent", [&] { return MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1 + 1)})}); }, false,
         "bad-txns-in-belowout", 100, false},
        {"a signature over other outputs",
         [&] {
             CMutableTransaction tx = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)});
             tx.vout[0].nValue -= 1;
             return MakeBlock({tx}, 1000);
         },
         false, "mandatory-script-verify-flag-failed (", 100, false},
        {"20000 signature operations", [&] { return WithLegacySigOps(19998); }, true, "", 0, false},
        {"20001 signature operations", [&] { return WithLegacySigOps(19999); }, false, "bad-blk-sigops", 100, false},
        {"redeem scripts counted from the switch time", [&] { return WithScriptHashSigOps(P2SH_SWITCH_TIME); },
         false, "bad-blk-sigops", 100, false},
        {"redeem scripts not counted before it", [&] { return WithScriptHashSigOps(P2SH_SWITCH_TIME - 1); }, true,
         "", 0, false},
        {"a coinbase claiming a pilt more",
         [&] {
             CBlock b = MakeBlock();
             EditCoinbase(b, [](CMutableTransaction& cb) { cb.vout[0].nValue += 1; });
             return b;
         },
         false, "bad-cb-amount", 0, false},
        {"a time three hours past the clock, met when the block arrived",
         [&] {
             CBlock b = MakeBlock();
             b.nTime = static_cast<uint32_t>(GetNetworkAdjustedTime() + 3 * 60 * 60);
             Finish(b);
             return b;
         },
         true, "", 0, false},
        {"a wrong merkle root", wrongMerkleRoot, false, "bad-txnmrklroot", 100, false},
        {"a wrong merkle root, only checked", wrongMerkleRoot, true, "", 0, true},
    };
    for (const auto& c : cases) {
        const CBlock block = c.make();
        const Outcome outcome = Try(block, Params(), c.fJustCheck);
        EXPECT_EQ(outcome.fOk, c.fOk) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.reason.rfind(c.reason, 0), 0u) << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.nDoS, c.nDoS) << c.name;
        EXPECT_EQ(outcome.nCode, c.fOk ? 0u : REJECT_INVALID) << c.name;
    }
}

// A chain of spends inside one block (each transaction spending the one before it, one of them
// also an older coin and an output anyone may spend) connects, and
// its undo record and the coins it leaves are byte for byte those of the block applied input by
// input through the plain coins-view calls. A coin made and spent inside the block cannot be
// spent a second time there.
TEST_F(ConnectBlockTest, SpendsInsideTheBlockMatchAPlainConnection)
{
    const CAmount v2 = CoinbaseOf(2).vout[0].nValue;
    const CScript anyone = CScript() << OP_TRUE;
    const CMutableTransaction a = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000), CTxOut(500, anyone)});
    const CMutableTransaction b = Spend({COutPoint(a.GetHash(), 0)}, {ToKey(v1 - 2000)});
    // The third input spends the output anyone may spend: it needs no signature (the others'
    // signatures do not cover it).
    CMutableTransaction c = Spend({COutPoint(b.GetHash(), 0), CoinbaseOut(2), COutPoint(a.GetHash(), 1)},
                                  {ToKey(v1 + v2 - 3000)});
    c.vin[2].scriptSig = CScript();
    const CMutableTransaction d = Spend({COutPoint(c.GetHash(), 0)}, {ToKey(v1 + v2 - 4000), ToKey(500)});
    const std::vector<CMutableTransaction> chain = {a, b, c, d};
    const CAmount nFees = 500 + 1000 + 1500 + 500;
    const CBlock block = MakeBlock(chain, nFees);

    // A second spend of an output made earlier in the block, at the end or right after its spender.
    for (size_t nAt : {chain.size(), size_t(2)}) {
        std::vector<CMutableTransaction> twice = chain;
        twice.insert(twice.begin() + nAt, Spend({COutPoint(a.GetHash(), 0)}, {ToKey(v1 - 5000)}));
        const Outcome outcome = Try(MakeBlock(twice, nFees + 4000));
        EXPECT_FALSE(outcome.fOk) << nAt;
        EXPECT_EQ(outcome.reason, "bad-txns-inputs-missingorspent") << nAt;
        EXPECT_EQ(outcome.nDoS, 100) << nAt;
    }

    // The plain connection: each input's coin read, kept for the undo record and spent, then the
    // outputs added, on a scratch view over the tip.
    std::map<COutPoint, std::string> expectedCoins = CoinsOnDisk();
    CBlockUndoRecord expectedUndo;
    {
        LOCK(cs_main);
        CCoinsViewCache plain(pcoinsTip.get());
        std::vector<COutPoint> touched;
        for (const CTransaction& tx : block.vtx) {
            if (!tx.IsCoinBase()) {
                expectedUndo.vtxSpent.emplace_back();
                for (const CTxIn& in : tx.vin) {
                    ASSERT_TRUE(plain.HaveCoin(in.prevout));
                    expectedUndo.vtxSpent.back().vspent.push_back(plain.AccessCoin(in.prevout));
                    ASSERT_TRUE(plain.SpendCoin(in.prevout));
                    touched.push_back(in.prevout);
                }
            }
            AddCoins(plain, tx, chainActive.Height() + 1);
            for (uint32_t n = 0; n < tx.vout.size(); n++) touched.emplace_back(tx.GetHash(), n);
        }
        for (const COutPoint& outpoint : touched) {
            const Coin& coin = plain.AccessCoin(outpoint);
            if (coin.IsSpent()) {
                expectedCoins.erase(outpoint);
                continue;
            }
            CDataStream ss(SER_DISK, CLIENT_VERSION);
            ss << coin;
            expectedCoins[outpoint] = ss.str();
        }
    }

    CBlockIndex* pindex = Add(block);
    ASSERT_EQ(chainActive.Tip(), pindex);
    EXPECT_EQ(CoinsOnDisk(), expectedCoins);
    CBlockUndoRecord undo;
    ASSERT_TRUE(UndoReadFromDisk(undo, pindex->GetUndoPos(), pindex->pprev->GetBlockHash()));
    CDataStream written(SER_DISK, CLIENT_VERSION);
    written << undo;
    CDataStream expected(SER_DISK, CLIENT_VERSION);
    expected << expectedUndo;
    EXPECT_EQ(written.str(), expected.str());
    ASSERT_EQ(undo.vtxSpent.size(), chain.size());
    EXPECT_EQ(undo.vtxSpent[2].vspent.size(), 3u);
}

TEST_F(ConnectBlockTest, SigOpCountsOfTheTable)
{
    // The table's blocks hold the counts their names say: two outside the checks output.
    unsigned int nLegacy = 0;
    for (const CTransaction& tx : WithLegacySigOps(19998).vtx) nLegacy += GetLegacySigOpCount(tx);
    EXPECT_EQ(nLegacy, 20000u);
    nLegacy = 0;
    for (const CTransaction& tx : WithScriptHashSigOps(P2SH_SWITCH_TIME).vtx) nLegacy += GetLegacySigOpCount(tx);
    EXPECT_EQ(nLegacy, 2u);
}

TEST_F(ConnectBlockTest, PayeeRefusalRecordsTheBlockEvenWhenOnlyChecking)
{
    ScopedMasternodeHooks hooks(std::make_shared<RefusingPayees>());
    for (const bool fJustCheck : {true, false}) {
        mapRejectedBlocks.clear();
        CBlock block = MakeBlock();
        block.nTime += fJustCheck ? 1 : 0;
        Finish(block);
        const Outcome outcome = Try(block, Params(), fJustCheck);
        EXPECT_FALSE(outcome.fOk);
        EXPECT_EQ(outcome.reason, "bad-cb-payee");
        EXPECT_EQ(outcome.nDoS, 0);
        EXPECT_EQ(mapRejectedBlocks.count(block.GetHash()), 1u) << fJustCheck;
    }
}

TEST_F(ConnectBlockTest, OzrBankShareFromTheUpgradeHeight)
{
    TestChainParams params(Params());
    params.Consensus().strOzrBankAddress = CFerroxAddress(CKeyID(dbtest::Filled<uint160>(0x42))).ToString();
    const CScript bank = GetOzrBankScript(params.GetConsensus());
    ASSERT_FALSE(bank.empty());
    const CAmount nSubsidy = GetBlockSubsidy(0, chainActive.Height(), params.GetConsensus());
    const CAmount nShare = nSubsidy / 100;

    // The coinbase pays the key the rest of what it claims and the bank each of shares.
    const auto paying = [&](const std::vector<CAmount>& shares, Algo algo, CAmount nExtra) {
        CBlock b = MakeBlock({}, 0, algo);
        EditCoinbase(b, [&](CMutableTransaction& cb) {
            cb.vout[0].nValue += nExtra;
            for (CAmount share : shares) {
                cb.vout[0].nValue -= share;
                cb.vout.emplace_back(share, bank);
            }
        });
        return b;
    };
    const struct {
        const char* name;
        std::vector<CAmount> shares;
        Algo algo;
        CAmount nExtra;
        const char* reason;
        int nDoS;
    } cases[] = {
        {"the share in one output", {nShare}, Algo::SHA256D, 0, "", 0},
        {"the share in two halves", {nShare / 2, nShare - nShare / 2}, Algo::SHA256D, 0, "", 0},
        {"a pilt short", {nShare - 1}, Algo::SHA256D, 0, "bad-cb-ozr", 100},
        {"nothing", {}, Algo::SHA256D, 0, "bad-cb-ozr", 100},
        {"merged-mined: half the subsidy, the share of the whole", {nShare}, Algo::MERGED, 0, "", 0},
        {"merged-mined: a pilt above half", {nShare}, Algo::MERGED, 1, "bad-cb-amount", 0},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Try(paying(c.shares, c.algo, c.nExtra), params);
        EXPECT_EQ(outcome.fOk, c.reason[0] == '\0') << c.name << ": " << outcome.reason;
        EXPECT_EQ(outcome.reason, c.reason) << c.name;
        EXPECT_EQ(outcome.nDoS, c.nDoS) << c.name;
    }

    // Below the upgrade height nothing is owed to the bank.
    params.Consensus().nQVXOHeight = chainActive.Height() + 2;
    EXPECT_TRUE(Try(paying({}, Algo::SHA256D, 0), params).fOk);

    // A main network without a bank address refuses every block from the height on; the test
    // networks owe nothing then.
    TestChainParams unnamed(Params());
    unnamed.SetNetworkID("main");
    const Outcome outcome = Try(MakeBlock(), unnamed);
    EXPECT_EQ(outcome.reason, "bad-ozr-address");
    EXPECT_EQ(outcome.nDoS, 0);
    EXPECT_TRUE(Try(MakeBlock(), Params()).fOk);
}

TEST_F(ConnectBlockTest, SequenceLocksOnceTheDeploymentIsActive)
{
    // Four-block windows, every block of them signalling.
    TestChainParams params(Params());
    params.Consensus().vDeployments[Consensus::DEPLOYMENT_CSV].nWindowSize = 4;
    params.Consensus().vDeployments[Consensus::DEPLOYMENT_CSV].nThreshold = 3;
    const uint32_t nBit = VersionBitsMask(params.GetConsensus(), Consensus::DEPLOYMENT_CSV);
    LOCK(cs_main);
    versionbitscache.Clear();
    for (int i = 0; i < 12; i++) {
        CBlock b = MakeBlock();
        b.nVersion |= static_cast<int32_t>(nBit);
        Finish(b);
        CValidationState state;
        ASSERT_TRUE(Connect(Store(b), state, params)) << FormatStateMessage(state);
    }
    ASSERT_EQ(VersionBitsState(chainActive.Tip(), params.GetConsensus(), Consensus::DEPLOYMENT_CSV, versionbitscache),
              THRESHOLD_ACTIVE);

    // Coinbase 1 lies nDepth blocks below the next block: a lock of nDepth blocks is met, one more
    // is not.
    const int nDepth = chainActive.Height();
    const auto spendingAfter = [&](int nBlocks) {
        CMutableTransaction tx;
        tx.nVersion = 2;
        tx.vin.emplace_back(CoinbaseOut(1), CScript(), static_cast<uint32_t>(nBlocks));
        tx.vout.push_back(ToKey(v1 - 1000));
        signer.SignAll(tx);
        return MakeBlock({tx}, 1000);
    };
    const Outcome locked = Try(spendingAfter(nDepth + 1), params);
    EXPECT_FALSE(locked.fOk);
    EXPECT_EQ(locked.reason, "bad-txns-nonfinal");
    EXPECT_EQ(locked.nDoS, 100);
    EXPECT_TRUE(Try(spendingAfter(nDepth), params).fOk);
    // Under the network's own parameters the deployment never started: no lock applies.
    versionbitscache.Clear();
    EXPECT_TRUE(Try(spendingAfter(nDepth + 1), Params()).fOk);
    versionbitscache.Clear();
}

TEST_F(ConnectBlockTest, ScriptChecksInlineAndOnTheQueueAgree)
{
    const CMutableTransaction good = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)});
    CMutableTransaction bad = Spend({CoinbaseOut(2)}, {ToKey(v1 - 1000)});
    bad.vout[0].nValue -= 1;

    boost::thread_group workers;
    for (int i = 0; i < 3; i++) workers.create_thread(ThreadScriptCheck);
    for (const int nThreads : {0, 4}) {
        nScriptCheckThreads = nThreads;
        EXPECT_TRUE(Try(MakeBlock({good}, 1000)).fOk) << nThreads;
        const Outcome outcome = Try(MakeBlock({good, bad}, 1000));
        EXPECT_FALSE(outcome.fOk);
        EXPECT_EQ(outcome.nDoS, 100);
        if (nThreads == 0) {
            EXPECT_EQ(outcome.reason.rfind("mandatory-script-verify-flag-failed (", 0), 0u) << outcome.reason;
            EXPECT_EQ(outcome.nCode, REJECT_INVALID);
        } else {
            // The queue names no input.
            EXPECT_EQ(outcome.reason, "");
            EXPECT_EQ(outcome.nCode, 0u);
        }
    }
    nScriptCheckThreads = 0;
    workers.interrupt_all();
    workers.join_all();
}

TEST_F(ConnectBlockTest, ScriptFlagsOfABlock)
{
    TestChainParams params(Params());
    params.Consensus().nQVXOHeight = 3;
    params.Consensus().nMajorityWindow = 4;
    params.Consensus().nMajorityEnforceBlockUpgrade = 3;
    headertree::HeaderTree tree;
    const auto flagsOn = [&](const std::vector<int32_t>& versions, uint32_t nTime) {
        std::vector<headertree::HeaderSpec> specs;
        for (int32_t v : versions) specs.push_back(headertree::HeaderSpec().Version(v).Time(nTime));
        LOCK(cs_main);
        CBlockIndex* pindex = tree.Extend(tree.Genesis(headertree::HeaderSpec().Version(1)), specs);
        return GetBlockScriptRules(pindex, params.GetConsensus()).nScriptFlags;
    };
    const unsigned int p2sh = SCRIPT_VERIFY_P2SH;
    const unsigned int forkid = SCRIPT_ENABLE_SIGHASH_FORKID;
    const struct {
        const char* name;
        std::vector<int32_t> versions;  // of the blocks after genesis; the last is the block's
        uint32_t nTime;
        unsigned int flags;
    } cases[] = {
        {"height 2, a second before the switch", {1, 1}, P2SH_SWITCH_TIME - 1, 0},
        {"height 2 at the switch", {1, 1}, P2SH_SWITCH_TIME, p2sh},
        {"the upgrade height", {1, 1, 1}, P2SH_SWITCH_TIME, p2sh | forkid},
        {"version 3 after two version-3 blocks", {1, 3, 3, 3}, P2SH_SWITCH_TIME, p2sh | forkid},
        {"version 3 after three", {3, 3, 3, 3}, P2SH_SWITCH_TIME, p2sh | forkid | SCRIPT_VERIFY_DERSIG},
        {"version 4 after three", {4, 4, 4, 4}, P2SH_SWITCH_TIME,
         p2sh | forkid | SCRIPT_VERIFY_DERSIG | SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY},
        {"version 2 after three version-4 blocks", {4, 4, 4, 2}, P2SH_SWITCH_TIME, p2sh | forkid},
    };
    for (const auto& c : cases) EXPECT_EQ(flagsOn(c.versions, c.nTime), c.flags) << c.name;
    LOCK(cs_main);
    versionbitscache.Clear();
}

TEST_F(ConnectBlockTest, ScriptsAreLeftOutOnlyDeepInsideTheAssumedValidChain)
{
    CMutableTransaction bad = Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)});
    bad.vout[0].nValue -= 1;
    const CBlock block = MakeBlock({bad}, 1000);
    CBlockIndex* pindex = Store(block);
    LOCK(cs_main);

    // A header on the block, the best known and the assumed-valid one, with the given work above it.
    const auto connectUnder = [&](uint64_t nWorkAbove, bool fAssumed) {
        CBlockHeader header = MakeBlock({}, 0, Algo::SHA256D, pindex);
        CBlockIndex* pindexAbove = EmplaceBlockIndex(mapBlockIndex, header);
        pindexAbove->pprev = pindex;
        pindexAbove->nHeight = pindex->nHeight + 1;
        pindexAbove->BuildSkip();
        pindexAbove->nChainWork = pindex->nChainWork + arith_uint256(nWorkAbove);
        CBlockIndex* pindexBestBefore = pindexBestHeader;
        pindexBestHeader = pindexAbove;
        hashAssumeValid = fAssumed ? pindexAbove->GetBlockHash() : TestHash(8);
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        const bool fOk = ConnectBlock(block, state, pindex, view, Params(), true);
        hashAssumeValid = uint256();
        pindexBestHeader = pindexBestBefore;
        mapBlockIndex.erase(header.GetHash());
        return fOk;
    };
    // Far more than two weeks of work above it: its scripts are not looked at.
    EXPECT_TRUE(connectUnder(1000000, true));
    // Within two weeks of the best header, or with an assumed block the index does not know.
    EXPECT_FALSE(connectUnder(10, true));
    EXPECT_FALSE(connectUnder(1000000, false));
}

// Counts the coinbase hashes the hub hears of.
class CoinbaseListener : public CValidationInterface
{
public:
    bool UpdatedTransaction(const uint256& hash) override
    {
        hashes.push_back(hash);
        return true;
    }
    std::vector<uint256> hashes;
};

TEST_F(ConnectBlockTest, WritesUndoOnceAndAnnouncesThePreviousCoinbase)
{
    CoinbaseListener listener;
    RegisterValidationInterface(&listener);
    const uint256 previousCoinbase = CoinbaseOf(chainActive.Height()).GetHash();
    const CBlock block = MakeBlock({Spend({CoinbaseOut(1)}, {ToKey(v1 - 1000)})}, 1000);
    CBlockIndex* pindex = Add(block);
    UnregisterValidationInterface(&listener);
    ASSERT_EQ(listener.hashes.size(), 1u);
    EXPECT_EQ(listener.hashes[0], previousCoinbase);

    ASSERT_TRUE(pindex->nStatus & BLOCK_HAVE_UNDO);
    const uint32_t nUndoPos = pindex->nUndoPos;
    const uint32_t nUndoSize = vinfoBlockFile[pindex->nFile].nUndoSize;

    // Connected again (on a scratch view over its parent's state) with its validity lowered:
    // nothing more goes to the undo file, and the validity is raised again.
    ASSERT_EQ(DisconnectTip(), DisconnectOutcome::Clean);
    pindex->nStatus = (pindex->nStatus & ~BLOCK_VALID_MASK) | BLOCK_VALID_TRANSACTIONS;
    {
        LOCK(cs_main);
        setDirtyBlockIndex.clear();
        CCoinsViewCache view(pcoinsTip.get());
        CValidationState state;
        ASSERT_TRUE(ConnectBlock(block, state, pindex, view, Params()));
        EXPECT_EQ(pindex->nUndoPos, nUndoPos);
        EXPECT_EQ(vinfoBlockFile[pindex->nFile].nUndoSize, nUndoSize);
        EXPECT_TRUE(pindex->IsValid(BLOCK_VALID_SCRIPTS));
        EXPECT_EQ(setDirtyBlockIndex.count(pindex), 1u);
    }
}

TEST_F(ConnectBlockTest, GenesisTouchesNoCoins)
{
    CCoinsView empty;
    for (const bool fJustCheck : {true, false}) {
        CCoinsViewCache view(&empty);
        CValidationState state;
        LOCK(cs_main);
        EXPECT_TRUE(ConnectBlock(Params().GenesisBlock(), state, genesis, view, Params(), fJustCheck));
        EXPECT_EQ(view.GetBestBlock(), fJustCheck ? uint256() : genesis->GetBlockHash());
        EXPECT_EQ(view.GetCacheSize(), 0u);
    }
}

TEST_F(ConnectBlockTest, SpentIndexWithoutTheAddressIndex)
{
    fSpentIndex = true;
    const CScript other = CScript() << OP_TRUE;
    const CMutableTransaction toOther = Spend({CoinbaseOut(1)}, {CTxOut(v1 - 1000, other)});
    CMutableTransaction fromOther;
    fromOther.vin.emplace_back(COutPoint(toOther.GetHash(), 0));
    fromOther.vout.push_back(ToKey(v1 - 2000));
    Add(MakeBlock({toOther, fromOther}, 2000));

    const struct {
        COutPoint spent;
        uint256 spender;
        unsigned int type;
    } cases[] = {
        {CoinbaseOut(1), toOther.GetHash(), ADDRESS_TYPE_KEY_HASH},
        {COutPoint(toOther.GetHash(), 0), fromOther.GetHash(), ADDRESS_TYPE_NONE},
    };
    for (const auto& c : cases) {
        CSpentIndexValue value;
        ASSERT_TRUE(pblocktree->ReadSpentIndex(CSpentIndexKey(c.spent.hash, c.spent.n), value));
        EXPECT_EQ(value.txid, c.spender);
        EXPECT_EQ(static_cast<unsigned int>(value.addressType), c.type);
        EXPECT_EQ(value.blockHeight, chainActive.Height());
        if (c.type == ADDRESS_TYPE_NONE) {
            EXPECT_TRUE(value.addressHash.IsNull());
        }
    }
    // Disconnection erases them.
    ASSERT_EQ(DisconnectTip(), DisconnectOutcome::Clean);
    CSpentIndexValue value;
    EXPECT_FALSE(pblocktree->ReadSpentIndex(CSpentIndexKey(cases[0].spent.hash, cases[0].spent.n), value));
}

} // namespace
