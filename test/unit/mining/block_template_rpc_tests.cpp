// "getblocktemplate" on the regtest chain: the refusals before work is handed out, the template's
// members, the request's modes and rules, the template cache, proposals and the long poll.
#include "chain/hooks_test_util.h"
#include "mining_rpc_fixture.h"

#include "chain/initial_download.h"
#include "chain/block_version.h"
#include "chain/pow.h"
#include "chain/sigops.h"
#include "chain/spork_defaults.h"
#include "chain/versionbits.h"
#include "mining/block_template.h"
#include "mining/extra_nonce.h"
#include "mining/masternode_mining_hooks.h"
#include "textforms/base58_address.h"
#include "textforms/tx_hex.h"
#include "validation/chain_activation.h"
#include "validation/tip_change.h"

#include <thread>

using miningrpctest::Call;
using miningrpctest::ErrorOf;
using miningrpctest::KeysOf;
using miningrpctest::Args;
using nodetest::FixtureBlocks;

namespace {

// Lets a test state a request as JSON text or as a block, and wraps the single parameter object
// that "getblocktemplate" takes. The helpers add no checks on the answer, so a refused call has to
// go through ErrorOf instead.
class BlockTemplateRpcTest : public miningrpctest::MiningRpcTest
{
protected:
    // Parses the text into a one-element parameter list. A parse error is a non-fatal failure that
    // prints the text, so the test body still runs on with whatever the parser left.
    static UniValue Request(const std::string& json)
    {
        UniValue request;
        EXPECT_TRUE(request.read(json)) << json;
        return Args({request});
    }

    static UniValue Template(const std::string& json = "")
    {
        // Empty text means a call with no parameter at all, which is a different request from
        // passing an empty object.
        return json.empty() ? Call("getblocktemplate") : Call("getblocktemplate", Request(json));
    }

    // Sends a block in proposal mode. The answer is null when the block is acceptable and
    // otherwise a string with the reason, so callers test isNull() or compare get_str().
    static UniValue Propose(const CBlock& block)
    {
        UniValue request(UniValue::VOBJ);
        request.pushKV("mode", "proposal");
        request.pushKV("data", Hex(block));
        return Call("getblocktemplate", Args({request}));
    }

    // A block on the tip as a miner would finish one (merkle root set), without proof of work.
    CBlock FinishedTemplateBlock() const
    {
        // The block is built before cs_main is taken here. The lock covers the read of the tip and
        // the extra nonce step that follows.
        std::unique_ptr<CBlockTemplate> tmpl = CreateNewBlock(Params(), signer.key.script, ALGO_SHA256D);
        LOCK(cs_main);
        unsigned int nExtraNonce = 0;
        BumpExtraNonce(tmpl->block, chainActive.Tip(), nExtraNonce);
        return tmpl->block;
    }
};

} // namespace

// Walks through the refusals one at a time, undoing each cause before the next, so that each error
// code can be traced to a single condition.
TEST_F(BlockTemplateRpcTest, RefusesWithoutNetworkPeersOrAfterTheDownload)
{
    LoadFixture();
    DisconnectPeer();
    EXPECT_EQ(ErrorOf("getblocktemplate").code, -9);
    EXPECT_EQ(ErrorOf("getblocktemplate").message, "Zorvane is not connected!");
    DisconnectPeer();
    // Without a connection manager the code differs from the one for having no peers, so a caller
    // can tell a disabled network from a lonely node.
    g_connman.reset();
    EXPECT_EQ(ErrorOf("getblocktemplate").code, RPC_CLIENT_P2P_DISABLED);
    EXPECT_EQ(ErrorOf("getblocktemplate").message, "Error: Peer-to-peer functionality missing or disabled");
    // With the manager and a peer back, the refusal further down can come only from the download
    // check.
    g_connman = std::make_unique<CConnman>();
    ConnectPeer();

    // Seven hours after the tip the node counts as downloading again.
    SetMockTime(Tip()->GetBlockTime() + 7 * 60 * 60);
    // Once the node has left the initial download it stays out of it, however old the tip becomes.
    // Moving the clock is therefore not enough, and the latch has to be reset as well.
    ResetInitialBlockDownloadLatch();
    EXPECT_EQ(ErrorOf("getblocktemplate").code, -10);
    EXPECT_EQ(ErrorOf("getblocktemplate").message, "Zorvane is downloading blocks...");
}

TEST_F(BlockTemplateRpcTest, TemplateDescribesTheNextBlock)
{
    LoadFixture();
    // With a coinbase of V, the outputs are V/2 and V/2 - 10000, which leaves a fee of 10000. The
    // child spends both outputs, V - 10000 in all, and pays out V - 15000, so its own fee is 5000.
    const CMutableTransaction parent =
        AcceptSpend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) / 2), ToKey(FixtureCoinbaseValue(1) / 2 - 10000)});
    const CMutableTransaction child = AcceptSpend({COutPoint(parent.GetHash(), 0), COutPoint(parent.GetHash(), 1)},
                                                  {ToKey(FixtureCoinbaseValue(1) - 10000 - 5000)});

    const UniValue result = Template();
    const std::vector<std::string> kKeys = {
        "capabilities", "version", "rules", "vbavailable", "vbrequired", "previousblockhash", "transactions",
        "coinbaseaux", "coinbasevalue", "longpollid", "target", "mintime", "mutable", "noncerange", "sigoplimit",
        "sizelimit", "curtime", "bits", "height", "masternode", "masternode_payments_started",
        "masternode_payments_enforced", "superblock", "superblocks_started", "superblocks_enabled"};
    // Two vectors are compared, so the order of the members counts as well as their presence.
    EXPECT_EQ(KeysOf(result), kKeys);

    const CBlockIndex* tip = Tip();
    const Consensus::Params& consensus = Params().GetConsensus();
    EXPECT_EQ(result["capabilities"].write(), "[\"proposal\"]");
    // The mask keeps just the algorithm bits, because the version also carries the bits of the
    // signalled deployments.
    EXPECT_EQ(result["version"].get_int() & BLOCK_VERSION_ALGO, BLOCK_VERSION_SHA256D);
    EXPECT_EQ(result["vbrequired"].get_int(), 0);
    EXPECT_EQ(result["previousblockhash"].get_str(), tip->GetBlockHash().GetHex());
    EXPECT_EQ(result["coinbaseaux"].write(), "{\"flags\":\"\"}");
    // The subsidy is worked out from the previous block, here the tip, and the fees of both pool
    // transactions come on top: 10000 + 5000.
    EXPECT_EQ(result["coinbasevalue"].get_int64(),
              GetBlockSubsidy(tip->nBits, tip->nHeight, consensus) + 10000 + 5000);
    // The id is the 64 hex digits of the tip's hash followed by the pool's update counter in
    // decimal, with no separator between them. The fixed length of the hash is what allows the two
    // to be split again.
    EXPECT_EQ(result["longpollid"].get_str(),
              tip->GetBlockHash().GetHex() + std::to_string(mempool.GetTransactionsUpdated()));
    // Expands the compact "bits" of the answer itself, so this shows that "bits" and "target"
    // agree with each other.
    arith_uint256 target;
    target.SetCompact(static_cast<uint32_t>(std::stoul(result["bits"].get_str(), nullptr, 16)));
    EXPECT_EQ(result["target"].get_str(), target.GetHex());
    EXPECT_EQ(result["bits"].get_str().size(), 8u);
    // A block's time must be later than the median time of the blocks before it, so the earliest
    // allowed value is one second past that median.
    EXPECT_EQ(result["mintime"].get_int64(), tip->GetMedianTimePast() + 1);
    EXPECT_EQ(result["curtime"].get_int64(), GetTime());
    EXPECT_EQ(result["mutable"].write(), "[\"time\",\"transactions\",\"prevblock\"]");
    EXPECT_EQ(result["noncerange"].get_str(), "00000000ffffffff");
    EXPECT_EQ(result["sigoplimit"].get_int(), 20000);
    EXPECT_EQ(result["sizelimit"].get_int(), 1000000);
    // The loaded chain ends at height 150, and the template is for the block after it.
    EXPECT_EQ(result["height"].get_int(), 151);
    EXPECT_EQ(result["masternode"].write(), "{}");
    EXPECT_EQ(result["superblock"].write(), "[]");
    EXPECT_TRUE(result["masternode_payments_enforced"].get_bool());  // from the QVXO height on
    EXPECT_FALSE(result["superblocks_enabled"].get_bool());

    // Version bits: every started deployment is available with its bit, none is active yet.
    LOCK(cs_main);
    // The expected object is filled in deployment order because the comparison below is between
    // written strings, where a different order would be a mismatch.
    UniValue expectedAvailable(UniValue::VOBJ);
    for (int j = 0; j < Consensus::MAX_VERSION_BITS_DEPLOYMENTS; j++) {
        const auto pos = static_cast<Consensus::DeploymentPos>(j);
        const ThresholdState state = VersionBitsState(tip, consensus, pos, versionbitscache);
        // An active deployment would no longer be an available one, and the empty "rules" expected
        // below would not hold either, so the test stops here.
        ASSERT_NE(state, THRESHOLD_ACTIVE);
        if (state == THRESHOLD_STARTED) {
            expectedAvailable.pushKV(VersionBitsDeploymentInfo[pos].name, consensus.vDeployments[pos].bit);
        }
    }
    // All deployments are forced: the version keeps the bits the miner signals.
    EXPECT_EQ(result["version"].get_int(), ComputeBlockVersion(tip, consensus, ALGO_SHA256D));
    // Without this check the comparison below could pass on two empty objects and prove nothing.
    EXPECT_FALSE(expectedAvailable.empty());
    EXPECT_EQ(result["vbavailable"].write(), expectedAvailable.write());
    EXPECT_EQ(result["rules"].write(), "[]");

    // The pool's transactions, the child depending on the parent by its 1-based index.
    const UniValue& txs = result["transactions"];
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(txs.size(), 2u);
    EXPECT_EQ(KeysOf(txs[0]), (std::vector<std::string>{"data", "hash", "depends", "fee", "sigops"}));
    EXPECT_EQ(txs[0]["hash"].get_str(), parent.GetHash().GetHex());
    EXPECT_EQ(txs[0]["data"].get_str(), EncodeHexTx(CTransaction(parent)));
    EXPECT_EQ(txs[0]["depends"].write(), "[]");
    EXPECT_EQ(txs[0]["fee"].get_int64(), 10000);
    EXPECT_EQ(txs[1]["hash"].get_str(), child.GetHash().GetHex());
    // There is one entry per input and not per parent: both of the child's inputs spend the first
    // transaction, so its index appears twice.
    EXPECT_EQ(txs[1]["depends"].write(), "[1,1]");
    EXPECT_EQ(txs[1]["fee"].get_int64(), 5000);
    EXPECT_EQ(txs[1]["sigops"].get_int64(), GetLegacySigOpCount(CTransaction(child)));
}

// "version/force" is the fourth entry of "mutable" and appears for a maxversion of 2 when no rules
// are given. A size of 3 in the other cases means that it is absent.
TEST_F(BlockTemplateRpcTest, ClientWithoutRulesMayForceTheVersion)
{
    LoadChain(10);
    EXPECT_EQ(Template("{\"maxversion\": 2}")["mutable"].write(), "[\"time\",\"transactions\",\"prevblock\",\"version/force\"]");
    EXPECT_EQ(Template("{\"maxversion\": 1}")["mutable"].size(), 3u);
    // A rules array wins over maxversion.
    EXPECT_EQ(Template("{\"maxversion\": 2, \"rules\": [\"csv\"]}")["mutable"].size(), 3u);
}

// Each row is a request that fails for one reason, with the exact code and message expected. The
// long poll id "00ff" has 4 characters, too few for the block hash that an id starts with.
TEST_F(BlockTemplateRpcTest, MalformedRequestsAreRefused)
{
    LoadChain(10);
    const struct {
        UniValue params;
        int code;
        std::string message;
    } kCases[] = {
        {Args({UniValue(5)}), -1, "JSON value is not an object as expected"},
        {Request("{\"mode\": 5}"), -8, "Invalid mode"},
        {Request("{\"mode\": \"bogus\"}"), -8, "Invalid mode"},
        {Request("{\"rules\": [\"csv\", 1]}"), -1, "JSON value is not a string as expected"},
        {Request("{\"longpollid\": \"00ff\"}"), -1, "longpollid is shorter than 64 characters"},
        {Request("{\"mode\": \"proposal\"}"), -3, "Missing data String key for proposal"},
        {Request("{\"mode\": \"proposal\", \"data\": \"00zz\"}"), -22, "Block decode failed"},
    };
    for (const auto& c : kCases) {
        const miningrpctest::RpcError error = ErrorOf("getblocktemplate", c.params);
        EXPECT_EQ(error.code, c.code) << c.params.write();
        EXPECT_EQ(error.message, c.message) << c.params.write();
    }
    // The first parameter is a valid empty object, so only the surplus second one can be the
    // cause. The call then fails with the help text as its message.
    const miningrpctest::RpcError help = ErrorOf("getblocktemplate", Args({UniValue(UniValue::VOBJ), UniValue(1)}));
    EXPECT_EQ(help.code, -1);
    // A reverse search from position 0 can match only at the start, so this compares the beginning
    // of the help text and leaves the rest unchecked.
    EXPECT_EQ(help.message.rfind("getblocktemplate ( \"jsonrequestobject\" )\n", 0), 0u);
}

// A pool change alone does not replace a cached template until more than five seconds have passed
// since it was built, whereas a changed tip replaces it whatever the clock says.
TEST_F(BlockTemplateRpcTest, PoolChangesRebuildTheTemplateAtMostEveryFiveSeconds)
{
    LoadFixture();
    // This call fills the cache with an empty template, and the waits below are measured from it.
    EXPECT_EQ(Template()["transactions"].size(), 0u);
    AcceptSpend({FixtureCoinbase(2)}, {ToKey(FixtureCoinbaseValue(2) - 10000)});
    EXPECT_EQ(Template()["transactions"].size(), 0u);
    SetMockTime(GetTime() + 3);
    EXPECT_EQ(Template()["transactions"].size(), 0u);
    // The clock is now 3 + 3 = 6 seconds past the first build, beyond the limit of five, so the
    // spend shows up.
    SetMockTime(GetTime() + 3);
    EXPECT_EQ(Template()["transactions"].size(), 1u);

    // A new tip rebuilds at once.
    AcceptSpend({FixtureCoinbase(3)}, {ToKey(FixtureCoinbaseValue(3) - 10000)});
    MineOnTip(1);
    const UniValue result = Template();
    EXPECT_EQ(result["previousblockhash"].get_str(), Tip()->GetBlockHash().GetHex());
    // The block mined above took neither spend out of the pool, so the new template holds both.
    EXPECT_EQ(result["transactions"].size(), 2u);
}

// A failed build must not count as a cached template. The second call fails in the same way as the
// first, and the call after the algorithm is put right succeeds although the tip is still the
// same.
TEST_F(BlockTemplateRpcTest, FailedBuildLeavesTheCacheToBeRebuilt)
{
    LoadChain(10);
    miningAlgo = ALGO_AUXPOW + 1;  // no template for it
    EXPECT_EQ(ErrorOf("getblocktemplate").code, -7);
    EXPECT_EQ(ErrorOf("getblocktemplate").message, "Out of memory");
    miningAlgo = ALGO_X11;
    EXPECT_EQ(Template()["version"].get_int() & BLOCK_VERSION_ALGO, BLOCK_VERSION_X11);
}

TEST_F(BlockTemplateRpcTest, ProposalsAreCheckedWithoutReadinessChecks)
{
    LoadFixture();
    // In this state a plain request is refused, as the first test shows. The proposals below are
    // answered all the same.
    DisconnectPeer();
    g_connman.reset();

    // Block 150 is the tip and block 120 lies below it. Both are known and valid, so their place
    // in the chain makes no difference.
    EXPECT_EQ(Propose(FixtureBlocks()[150]).get_str(), "duplicate");
    EXPECT_EQ(Propose(FixtureBlocks()[120]).get_str(), "duplicate");
    // A rival of the tip, built on block 149. Its parent is not the tip, so the answer leaves its
    // validity open.
    const CBlock side = MakeBlock(EntryOf(FixtureBlocks()[149].GetHash()));
    EXPECT_EQ(Propose(side).get_str(), "inconclusive-not-best-prevblk");

    CBlock valid = FinishedTemplateBlock();
    EXPECT_TRUE(Propose(valid).isNull());
    // Changing the root also changes the block's hash, so this counts as a new block and reaches
    // the merkle check.
    valid.hashMerkleRoot = uint256S("01");
    EXPECT_EQ(Propose(valid).get_str(), "bad-txnmrklroot");

    // Known by its header alone.
    const CBlock next = MakeBlock(Tip());
    {
        // The inner scope gives the lock back before the proposal call.
        LOCK(cs_main);
        CValidationState state;
        ASSERT_TRUE(AcceptBlockHeader(next, state, Params()));
    }
    EXPECT_EQ(Propose(next).get_str(), "duplicate-inconclusive");

    // A block marked failed.
    CValidationState state;
    // The same block 150 was answered with "duplicate" above, and only the failure mark changes
    // that. This step comes last because it takes the tip off the active chain.
    ASSERT_TRUE(InvalidateBlock(state, Params(), EntryOf(FixtureBlocks()[150].GetHash())));
    EXPECT_EQ(Propose(FixtureBlocks()[150]).get_str(), "duplicate-invalid");
}

// The refusal concerns one algorithm and not the node: on the same tip, SHA256D is turned away
// while scrypt gets a template.
TEST_F(BlockTemplateRpcTest, SameAlgorithmStreakRefusesWork)
{
    // Heights 66 to 71 are six SHA256D blocks within the hour after the scrypt block at 65.
    LoadChain(71);
    const miningrpctest::RpcError error = ErrorOf("getblocktemplate");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.message, "too-many-same-algo: 6 sha256d blocks in a row, waiting for another algo or 60 minutes of quiet");
    miningAlgo = ALGO_SCRYPT;
    // Scrypt is the algorithm whose version bits are all zero, so the masked value is 0.
    EXPECT_EQ(Template()["version"].get_int() & BLOCK_VERSION_ALGO, 0);
}

TEST_F(BlockTemplateRpcTest, LongPollReturnsOnANewTip)
{
    LoadFixture();
    // Taken before the new block is mined, so the id names the old tip at height 150.
    const std::string lpid = Template()["longpollid"].get_str();
    // The id names the tip it was handed out on: the wait ends once the tip is another, whether
    // the new block comes before the wait begins or during it.
    UniValue answer;
    std::thread poller([&] { answer = Template("{\"longpollid\": \"" + lpid + "\"}"); });
    MineOnTip(1);
    // The poller writes the answer without a lock, so it may be read only after the join.
    poller.join();
    EXPECT_EQ(answer["previousblockhash"].get_str(), Tip()->GetBlockHash().GetHex());
    // The mined block is 151, which makes the next one 152.
    EXPECT_EQ(answer["height"].get_int(), 152);
}

TEST_F(BlockTemplateRpcTest, LongPollEndsWhenTheServerStops)
{
    LoadChain(10);
    miningrpctest::RpcError error;
    std::thread poller([&] { error = ErrorOf("getblocktemplate", Request("{\"longpollid\": true}")); });
    // What the server's stop does.
    InterruptRPC();
    // The order matters: the RPC state has to say "stopped" before the waiter is woken, or it
    // could wake, find the server running and go back to waiting.
    tipChangeCondition.notify_all();
    poller.join();
    EXPECT_EQ(error.code, -9);
    EXPECT_EQ(error.message, "Shutting down");
}

namespace {

// A masternode layer that pays a fixed payee a tenth of the reward and reports a sync stage.
class PayingMasternodeLayer : public CMasternodeMiningHooks
{
public:
    PayingMasternodeLayer(CScript payeeIn, int nStageIn) : payee(std::move(payeeIn)), nStage(nStageIn) {}
    // Moves a tenth of the reward from the miner's output to the payee and leaves the coinbase
    // total as it was. For a reward of 1009 the payee gets 1009 / 10 = 100 and the miner keeps
    // 909, so the remainder of the division stays with the miner. It needs vout[0] to exist and
    // hold the miner's share.
    void FillBlockPayments(CMutableTransaction& txNew, int, CAmount blockReward, CTxOut& txoutMasternodeRet,
                           std::vector<CTxOut>& voutSuperblockRet) const override
    {
        txoutMasternodeRet = CTxOut(blockReward / 10, payee);
        txNew.vout[0].nValue -= txoutMasternodeRet.nValue;
        txNew.vout.push_back(txoutMasternodeRet);
        voutSuperblockRet.clear();
    }
    int GetSyncStage() const override { return nStage; }

private:
    CScript payee;
    int nStage;
};

// Installs a layer for the length of a scope, so that a fatal assertion which leaves the test
// early still removes it. The destructor sets no layer at all instead of putting back an earlier
// one, so these scopes must not be nested.
struct ScopedMiningHooks {
    explicit ScopedMiningHooks(std::shared_ptr<const CMasternodeMiningHooks> hooks)
    {
        SetMasternodeMiningHooks(std::move(hooks));
    }
    ~ScopedMiningHooks() { SetMasternodeMiningHooks(nullptr); }
};

} // namespace

TEST_F(BlockTemplateRpcTest, MasternodeLayerShapesTheTemplateAndItsRefusals)
{
    LoadChain();
    // The layer's sync stage is already the unfinished one, yet the template below is handed out,
    // because payment enforcement is not switched on yet.
    ScopedMiningHooks layer(std::make_shared<PayingMasternodeLayer>(signer.key.script, MASTERNODE_SYNC_MNW));
    const UniValue result = Template();
    const CAmount nReward = GetBlockSubsidy(Tip()->nBits, Tip()->nHeight, Params().GetConsensus());
    EXPECT_EQ(KeysOf(result["masternode"]), (std::vector<std::string>{"payee", "script", "amount"}));
    EXPECT_EQ(result["masternode"]["payee"].get_str(), signer.key.address);
    EXPECT_EQ(result["masternode"]["script"].get_str(), HexEncode(signer.key.script.begin(), signer.key.script.end()));
    EXPECT_EQ(result["masternode"]["amount"].get_int64(), nReward / 10);
    // The payments the coinbase carries count in its value.
    EXPECT_EQ(result["coinbasevalue"].get_int64(), nReward);

    // With payment enforcement on, a layer that has not synchronised its votes and knows no payee
    // for the next height hands out no work.
    chaintest::ScopedMasternodeHooks sporks(
        std::make_shared<chaintest::FixedSporks>(std::set<int>{SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT}));
    // Only the spork has changed since the successful call above. The code is the same as for the
    // block download, so the message is what tells the two apart.
    EXPECT_EQ(ErrorOf("getblocktemplate").code, -10);
    EXPECT_EQ(ErrorOf("getblocktemplate").message, "Zorvane is downloading masternode winners...");
}
