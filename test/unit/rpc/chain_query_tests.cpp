// The chain query commands on the committed regtest chain: heights and hashes, blocks and
// headers in JSON and hex (merged-mined ones with their proof), the chain summary and the tips of
// the block tree.
#include "chain_rpc_fixture.h"

#include "chain/chain_settings.h"
#include "rpc/block_json.h"
#include "rpc/blockchain.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"
#include "validation/block_acceptance.h"
#include "validation/chain_activation.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::ErrorOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The tests call the query handlers in process and compare their answers with the fixture blocks,
// heights 0 to 150, or with fixed numbers. ChainQueryTest loads all of those blocks before each
// test, BareChainTest starts from the genesis block and loads more only on request, and
// TimestampIndexTest adds a start-up option. Several tests change globals or block index entries
// to reach a case. Such state outlives a single call, so it is put back in the test or in
// TearDown.
class ChainQueryTest : public rpctest::ChainRPCTest
{
protected:
    // The options go on to the base fixture, which lets a derived fixture start the same chain
    // with further switches.
    explicit ChainQueryTest(const std::vector<std::string>& options = {}) : ChainRPCTest(options) {}

    void SetUp() override
    {
        // The base comes first: it sets up the chain holding the genesis block that LoadFixture
        // then extends.
        ChainRPCTest::SetUp();
        LoadFixture();
    }

    void TearDown() override
    {
        // These globals outlive the fixture object. Resetting them here also covers a test that
        // stopped early; 1 is the id of scrypt.
        miningAlgo = 1;
        fHavePruned = false;
        ChainRPCTest::TearDown();
    }

};

// The keys of a header object of an entry with a parent and a successor.
const std::vector<std::string> HEADER_KEYS{"hash", "confirmations", "height", "version", "merkleroot",
                                           "time", "mediantime", "nonce", "bits", "difficulty",
                                           "chainwork", "previousblockhash", "nextblockhash"};

} // namespace

// This is a plain TEST without a fixture: help has to be answered before a handler looks at any
// chain state.
TEST(ChainQueryHelp, EveryCommandAnswersHelpWithItsSynopsisAndExamples)
{
    const struct {
        rpcfn_type actor;
        const char* synopsis;
    } commands[] = {
        {getblockcount, "getblockcount\n"},
        {getbestblockhash, "getbestblockhash\n"},
        {getdifficulty, "getdifficulty\n"},
        {getblockhash, "getblockhash index\n"},
        {getblockhashes, "getblockhashes timestamp\n"},
        {getblockheader, "getblockheader \"hash\" ( verbose )\n"},
        {getblockheaders, "getblockheaders \"hash\" ( count verbose )\n"},
        {getblock, "getblock \"hash\" ( verbose )\n"},
        {getchaintips, "getchaintips ( count branchlen )\n"},
        {getblockchaininfo, "getblockchaininfo\n"},
        {getmempoolinfo, "getmempoolinfo\n"},
        {getrawmempool, "getrawmempool ( verbose )\n"},
        {gettxout, "gettxout \"txid\" n ( includemempool )\n"},
        {gettxoutsetinfo, "gettxoutsetinfo\n"},
        {verifychain, "verifychain ( checklevel numblocks )\n"},
        {invalidateblock, "invalidateblock \"hash\"\n"},
        {reconsiderblock, "reconsiderblock \"hash\"\n"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.synopsis);
        // Handlers deliver help by throwing a runtime_error, which the lambda turns into a value.
        // A handler that returned normally would give an empty CallError, and the checks on its
        // message would fail.
        const rpctest::CallError help = [&] {
            try {
                c.actor(NullUniValue, true);
            } catch (const std::runtime_error& e) {
                return rpctest::CallError{RPC_MISC_ERROR, e.what()};
            }
            return rpctest::CallError{};
        }();
        EXPECT_THAT(help.message, StartsWith(c.synopsis));
        EXPECT_THAT(help.message, HasSubstr("> zorvane-cli "));
        EXPECT_THAT(help.message, HasSubstr("> curl "));
    }
    // Too many parameters is a wrong call: the help text again.
    EXPECT_THAT(ErrorOf(getblockcount, "[1]").message, StartsWith("getblockcount\n"));
    // Here one parameter is too few, since the command takes two times. The answer is the same
    // help text.
    EXPECT_THAT(ErrorOf(getblockhashes, "[1]").message, StartsWith("getblockhashes timestamp\n"));
    EXPECT_THAT(ErrorOf(getchaintips, "[1, 2, 3]").message, StartsWith("getchaintips"));
}

TEST_F(ChainQueryTest, HeightsAndHashesOfTheActiveChain)
{
    // The count is the height of the tip, so 151 blocks including genesis give 150.
    EXPECT_EQ(Call(getblockcount).get_int(), 150);
    EXPECT_EQ(Call(getbestblockhash).get_str(), Hex(FixtureBlocks()[150].GetHash()));
    EXPECT_EQ(Call(getblockhash, "[0]").get_str(), Hex(Params().GetConsensus().hashGenesisBlock));
    EXPECT_EQ(Call(getblockhash, "[150]").get_str(), Hex(FixtureBlocks()[150].GetHash()));
    EXPECT_EQ(Call(getblockhash, "[91]").get_str(), Hex(FixtureBlocks()[91].GetHash()));

    // The first two rows lie just outside the valid heights 0 to 150. 4294967296 is 2^32, which
    // fails in the conversion to int and so has another code; cut to 32 bits it would become 0 and
    // wrongly name the genesis block.
    const struct {
        const char* params;
        int code;
        const char* message;
    } refusals[] = {
        {"[151]", RPC_INVALID_PARAMETER, "Block height out of range"},
        {"[-1]", RPC_INVALID_PARAMETER, "Block height out of range"},
        {"[\"5\"]", RPC_MISC_ERROR, "JSON value is not an integer as expected"},
        {"[4294967296]", RPC_MISC_ERROR, "JSON integer out of range"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.params);
        const rpctest::CallError e = ErrorOf(getblockhash, r.params);
        EXPECT_EQ(e.code, r.code);
        EXPECT_EQ(e.message, r.message);
    }
}

TEST_F(ChainQueryTest, BlocksInJSONAndHexByAlgorithm)
{
    // For SHA256D the proof-of-work hash is the block hash itself, so the two fields agree. For
    // scrypt and X11 they differ.
    const struct {
        int nHeight;
        int algo;
        const char* name;
        bool fHashIsPowHash;
    } cases[] = {
        {0, 1, "scrypt", false}, {15, 2, "x11", false}, {33, 1, "scrypt", false},
        {50, 0, "sha256d", true}, {91, 0, "sha256d", true}, {149, 0, "sha256d", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nHeight);
        const CBlock& block = FixtureBlocks()[c.nHeight];
        const UniValue obj = Call(getblock, HashParam(c.nHeight));
        std::vector<std::string> keys{"hash", "confirmations", "size", "height", "version", "pow_algo_id",
                                      "pow_algo", "pow_hash", "merkleroot", "tx", "time", "mediantime", "nonce",
                                      "bits", "difficulty", "chainwork", "previousblockhash", "nextblockhash"};
        // The second key from the end is previousblockhash, which the genesis block lacks.
        if (c.nHeight == 0) keys.erase(keys.end() - 2);
        EXPECT_EQ(obj.getKeys(), keys);
        EXPECT_EQ(obj["hash"].get_str(), Hex(block.GetHash()));
        EXPECT_EQ(obj["height"].get_int(), c.nHeight);
        // The tip counts as one confirmation: 150 - height + 1, so height 149 has 2 and genesis
        // has 151.
        EXPECT_EQ(obj["confirmations"].get_int(), 151 - c.nHeight);
        EXPECT_EQ(obj["version"].get_int(), block.nVersion);
        EXPECT_EQ(obj["pow_algo_id"].get_int(), c.algo);
        EXPECT_EQ(obj["pow_algo"].get_str(), c.name);
        EXPECT_EQ(obj["pow_hash"].get_str() == obj["hash"].get_str(), c.fHashIsPowHash);
        EXPECT_EQ(obj["tx"][0].get_str(), Hex(block.vtx[0].GetHash()));
        EXPECT_EQ(obj.exists("previousblockhash"), c.nHeight > 0);

        // The hex is the block's network form, merged-mining proof included; "size" counts it.
        const std::string hex = Call(getblock, "[" + Quoted(block.GetHash()) + ", false]").get_str();
        EXPECT_EQ(hex, HexOf(block));
        // Each byte is written as two hex digits, and "size" is in bytes.
        EXPECT_EQ(hex.size(), 2 * static_cast<size_t>(obj["size"].get_int()));
        // Without a proof, a block is 80 header bytes, one byte for the transaction count and its
        // single transaction. Anything longer must be the merged-mining proof. The sum holds only
        // for blocks with one transaction.
        EXPECT_EQ(block.IsAuxpow(), hex.size() > 2 * (80 + 1 + GetSerializeSize(block.vtx[0], SER_NETWORK, PROTOCOL_VERSION)));
    }
    // The merged-mined block's proof hash is its own header's, never the parent's.
    const CBlock& merged = FixtureBlocks()[90];
    ASSERT_TRUE(merged.IsAuxpow());
    EXPECT_NE(Call(getblock, HashParam(90))["pow_hash"].get_str(), Hex(merged.auxpow->parentHeader.GetHash()));

    // The tip has no successor.
    const UniValue tip = Call(getblock, HashParam(150));
    EXPECT_FALSE(tip.exists("nextblockhash"));
    EXPECT_EQ(tip["confirmations"].get_int(), 1);
    EXPECT_EQ(Call(getblock, HashParam(149))["nextblockhash"].get_str(), Hex(FixtureBlocks()[150].GetHash()));
}

TEST_F(ChainQueryTest, ABlockObjectShowsTheAlgorithmOfItsVersionBitsAlone)
{
    // BlockToJSON is called directly here and not through a handler, so the test takes the lock
    // for the block index itself.
    LOCK(cs_main);
    const CBlockIndex* pindex = chainActive[40];
    // This is a copy, so changing its version and proof leaves the shared fixture block as it was.
    CBlock block = FixtureBlocks()[40];
    // The bits under 0x600 choose the algorithm: 0x200 gives SHA256D, 0x400 gives X11 and none
    // gives scrypt. With both set, as in 0x20000601, the answer is scrypt again.
    const struct {
        int32_t nVersion;
        int algo;
        const char* name;
    } versions[] = {
        {0x20000001, 1, "scrypt"}, {0x20000601, 1, "scrypt"}, {0x20000401, 2, "x11"}, {0x20000201, 0, "sha256d"},
    };
    for (const auto& v : versions) {
        block.nVersion = v.nVersion;
        // The index entry stays that of height 40 in each round, so a change in the reported
        // algorithm can come only from the block's version.
        const UniValue obj = BlockToJSON(block, pindex, false);
        EXPECT_EQ(obj["pow_algo_id"].get_int(), v.algo) << v.nVersion;
        EXPECT_EQ(obj["pow_algo"].get_str(), v.name) << v.nVersion;
        EXPECT_EQ(obj["pow_hash"].get_str(), Hex(block.GetPoWHash())) << v.nVersion;
    }
    // The merged-mining flag without its proof cannot be sized.
    block.nVersion = 0x20000301;
    // 0x20000301 sets 0x100, the merged-mining flag, next to the SHA256D bit. Dropping the proof
    // makes the block impossible to serialize, and the "size" field needs that serialization.
    block.auxpow.reset();
    try {
        BlockToJSON(block, pindex, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::ios_base::failure& e) {
        EXPECT_THAT(e.what(), HasSubstr("AuxPoW block header without its auxpow data"));
    }
}

TEST_F(ChainQueryTest, ABlockWithTransactionDetailsCarriesNoBlockKeysInThem)
{
    LOCK(cs_main);
    // The last argument asks for transactions as objects instead of txid strings.
    const UniValue obj = BlockToJSON(FixtureBlocks()[12], chainActive[12], true);
    const UniValue& tx = obj["tx"][0];
    EXPECT_EQ(tx["txid"].get_str(), Hex(FixtureBlocks()[12].vtx[0].GetHash()));
    // The enclosing block object already gives the hash and the confirmations, so they are not
    // repeated in each transaction.
    EXPECT_FALSE(tx.exists("blockhash"));
    EXPECT_FALSE(tx.exists("confirmations"));
}

TEST_F(ChainQueryTest, UnknownBlocksAndBadParameters)
{
    // Text that is not a hash counts as an unknown block, not as a malformed parameter. The order
    // of checks shows in two rows: "zz" with count 0 reports the block before the bad count, and
    // "00" with 1 reports the wrong type before the block is looked up.
    const struct {
        rpcfn_type actor;
        const char* params;
        int code;
        const char* message;
    } cases[] = {
        {getblock, "[\"no digits here\"]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {getblock, "[\"\"]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {getblockheader, "[\"zz\"]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {getblockheaders, "[\"zz\", 0]", RPC_INVALID_ADDRESS_OR_KEY, "Block not found"},
        {getblock, "[150]", RPC_MISC_ERROR, "JSON value is not a string as expected"},
        {getblock, "[\"00\", 1]", RPC_MISC_ERROR, "JSON value is not a boolean as expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const rpctest::CallError e = ErrorOf(c.actor, c.params);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST_F(ChainQueryTest, PrunedOrUnreadableBlocks)
{
    CBlockIndex* pindex = EntryOf(FixtureBlocks()[50].GetHash());
    LOCK(cs_main);
    // Both fields are saved because the test damages the live index entry, which later calls in
    // this test read again.
    const uint32_t nStatus = pindex->nStatus;
    const uint32_t nDataPos = pindex->nDataPos;

    fHavePruned = true;
    // Clearing this one bit marks the block's data as no longer stored. Together with fHavePruned
    // it gives the pruned message instead of a read error.
    pindex->nStatus &= ~BLOCK_HAVE_DATA;
    rpctest::CallError e = ErrorOf(getblock, HashParam(50));
    EXPECT_EQ(e.code, RPC_INTERNAL_ERROR);
    EXPECT_EQ(e.message, "Block not available (pruned data)");
    pindex->nStatus = nStatus;
    fHavePruned = false;

    // The status again says the data is there, but the position is one byte off, so the read from
    // the block file fails. This reaches the second error rather than the pruned one.
    pindex->nDataPos = nDataPos + 1;
    e = ErrorOf(getblock, HashParam(50));
    EXPECT_EQ(e.code, RPC_INTERNAL_ERROR);
    EXPECT_EQ(e.message, "Can't read block from disk");
    // Its header in hex needs the proof from the block file: without it the header cannot be
    // written.
    e = ErrorOf(getblockheader, "[" + Quoted(FixtureBlocks()[50].GetHash()) + ", false]");
    EXPECT_EQ(e.code, RPC_MISC_ERROR);
    EXPECT_THAT(e.message, HasSubstr("AuxPoW block header without its auxpow data"));
    // The JSON header needs nothing from the file.
    EXPECT_EQ(Call(getblockheader, HashParam(50))["height"].get_int(), 50);
    // The true position goes back so that the entry matches the block file again.
    pindex->nDataPos = nDataPos;
}

TEST_F(ChainQueryTest, HeadersInJSONAndHex)
{
    const UniValue genesis = Call(getblockheader, HashParam(0));
    std::vector<std::string> keys = HEADER_KEYS;
    keys.erase(keys.end() - 2); // no previous block
    EXPECT_EQ(genesis.getKeys(), keys);

    const UniValue middle = Call(getblockheader, HashParam(64));
    EXPECT_EQ(middle.getKeys(), HEADER_KEYS);
    // 150 - 64 + 1 is 87.
    EXPECT_EQ(middle["confirmations"].get_int(), 87);
    EXPECT_EQ(middle["bits"].get_str(), "1e100000");
    // The difficulty follows from the bits: 0x1e100000 has a mantissa of 0x100000 and an exponent
    // one byte above that of difficulty 1, 0x1d00ffff. That gives 65535 / (1048576 * 256), about
    // 0.000244.
    EXPECT_DOUBLE_EQ(middle["difficulty"].get_real(), 0.00024413689970970154);
    EXPECT_EQ(middle["previousblockhash"].get_str(), Hex(FixtureBlocks()[63].GetHash()));
    EXPECT_EQ(middle["nextblockhash"].get_str(), Hex(FixtureBlocks()[65].GetHash()));
    // The work is a 256-bit number written with its leading zeros, hence 64 digits.
    EXPECT_EQ(middle["chainwork"].get_str().size(), 64u);
    // The mantissa 0x0f74e2 is below 0x100000 at the same exponent, so the target is smaller and
    // this block is harder than the one at height 64.
    EXPECT_EQ(Call(getblockheader, HashParam(104))["bits"].get_str(), "1e0f74e2");

    const UniValue tip = Call(getblockheader, HashParam(150));
    keys = HEADER_KEYS;
    // The last key is nextblockhash, which the tip does not have.
    keys.pop_back();
    EXPECT_EQ(tip.getKeys(), keys);

    // Hex: the 80 bytes, and the proof of a merged-mined header (read back from its block).
    for (int nHeight : {1, 90, 135}) {
        SCOPED_TRACE(nHeight);
        // Binding the block as a CBlockHeader makes HexOf write the header alone, without
        // transactions.
        const CBlockHeader& header = FixtureBlocks()[nHeight];
        const std::string hex = Call(getblockheader, "[" + Quoted(header.GetHash()) + ", false]").get_str();
        EXPECT_EQ(hex, HexOf(header));
        // 80 bytes make 160 digits. More than that appears only when a proof follows the header.
        EXPECT_EQ(hex.size() > 160, header.IsAuxpow());
    }
}

TEST_F(ChainQueryTest, HeaderRangesAlongTheActiveChain)
{
    // This stores a second block on top of height 120, a rival to the active block at 121. It gets
    // an index entry but does not join the active chain.
    CBlockIndex* pindexFork = Store(MakeBlock(EntryOf(FixtureBlocks()[120].GetHash()), {}, 0, 2));
    const std::string genesis = Quoted(FixtureBlocks()[0].GetHash());
    // A range ends at the tip even when the count asks for more: from 148 with count 5 come 148,
    // 149 and 150. The fork block yields only itself, because it has no successor on the active
    // chain.
    const struct {
        std::string params;
        size_t nItems;
        int nFirstHeight;
    } cases[] = {
        {"[" + genesis + ", 1]", 1, 0},
        {"[" + genesis + "]", 151, 0},
        {"[" + genesis + ", 2000]", 151, 0},
        {"[" + Quoted(FixtureBlocks()[140].GetHash()) + ", 5]", 5, 140},
        {"[" + Quoted(FixtureBlocks()[148].GetHash()) + ", 5]", 3, 148},
        {"[" + Quoted(FixtureBlocks()[150].GetHash()) + "]", 1, 150},
        {"[" + Quoted(pindexFork->GetBlockHash()) + ", 10]", 1, 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const UniValue headers = Call(getblockheaders, c.params);
        ASSERT_EQ(headers.size(), c.nItems);
        for (size_t i = 0; i < headers.size(); i++) {
            // Heights must rise by one from the starting block, so a gap or a reversed list fails
            // here.
            EXPECT_EQ(headers[i]["height"].get_int(), c.nFirstHeight + static_cast<int>(i));
        }
    }
    const UniValue hex = Call(getblockheaders, "[" + Quoted(FixtureBlocks()[89].GetHash()) + ", 3, false]");
    ASSERT_EQ(hex.size(), 3u);
    // The range starts at 89, so item 1 is the merged-mined block 90 and its hex must include the
    // proof. The cast picks the header form; without it the whole block would be written.
    EXPECT_EQ(hex[1].get_str(), HexOf(static_cast<const CBlockHeader&>(FixtureBlocks()[90])));

    // Counts from 1 to 2000 are accepted, and these values include the nearest ones outside on
    // both sides.
    for (const char* count : {"0", "2001", "-1"}) {
        const rpctest::CallError e = ErrorOf(getblockheaders, "[" + genesis + ", " + count + "]");
        EXPECT_EQ(e.code, RPC_INVALID_PARAMETER) << count;
        EXPECT_EQ(e.message, "Count is out of range") << count;
    }
}

TEST_F(ChainQueryTest, TheChainSummary)
{
    // The difficulty depends on miningAlgo. It is set once so that the summary and getdifficulty,
    // compared below, look at the same algorithm.
    miningAlgo = 0;
    const UniValue info = Call(getblockchaininfo);
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"chain", "blocks", "headers", "bestblockhash", "difficulty",
                                                        "mediantime", "verificationprogress", "chainwork", "pruned",
                                                        "softforks", "bip9_softforks"}));
    EXPECT_EQ(info["chain"].get_str(), "regtest");
    EXPECT_EQ(info["blocks"].get_int(), 150);
    EXPECT_EQ(info["headers"].get_int(), 150);
    EXPECT_EQ(info["bestblockhash"].get_str(), Hex(FixtureBlocks()[150].GetHash()));
    EXPECT_EQ(info["difficulty"].get_real(), Call(getdifficulty).get_real());
    EXPECT_EQ(info["mediantime"].get_int64(), Tip()->GetMedianTimePast());
    EXPECT_EQ(info["chainwork"].get_str(), Tip()->nChainWork.GetHex());
    EXPECT_FALSE(info["pruned"].get_bool());

    const UniValue& softforks = info["softforks"];
    ASSERT_EQ(softforks.size(), 3u);
    const char* const ids[] = {"bip34", "bip66", "bip65"};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(ids[i]);
        const UniValue& fork = softforks[i];
        EXPECT_EQ(fork.getKeys(), (std::vector<std::string>{"id", "version", "enforce", "reject"}));
        EXPECT_EQ(fork["id"].get_str(), ids[i]);
        // The versions follow the order of the ids: bip34 is 2, bip66 is 3 and bip65 is 4.
        EXPECT_EQ(fork["version"].get_int(), static_cast<int>(i) + 2);
        const UniValue& enforce = fork["enforce"];
        EXPECT_EQ(enforce.getKeys(), (std::vector<std::string>{"status", "found", "required", "window"}));
        // Every block above the genesis block carries algorithm bits, which count as a new version.
        EXPECT_EQ(enforce["found"].get_int(), 150);
        EXPECT_EQ(enforce["required"].get_int(), 750);
        EXPECT_EQ(enforce["window"].get_int(), 1000);
        // 150 blocks found is short of the 750 required, so enforcement is off although every
        // block above genesis counts.
        EXPECT_FALSE(enforce["status"].get_bool());
        EXPECT_EQ(fork["reject"]["required"].get_int(), 950);
    }
    const UniValue& bip9 = info["bip9_softforks"];
    ASSERT_EQ(bip9.size(), 2u);
    EXPECT_EQ(bip9[0]["id"].get_str(), "csv");
    EXPECT_EQ(bip9[1]["id"].get_str(), "mip0001");
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(bip9[i].getKeys(), (std::vector<std::string>{"id", "status"}));
        // The status only has to be one of the known state names. The test does not fix which
        // state a deployment is in.
        EXPECT_THAT((std::vector<std::string>{"defined", "started", "locked_in", "active", "failed"}),
                    ::testing::Contains(bip9[i]["status"].get_str()));
    }

    // In prune mode the lowest stored block comes last.
    fPruneMode = true;
    const UniValue pruned = Call(getblockchaininfo);
    EXPECT_EQ(pruned.getKeys().back(), "pruneheight");
    // Prune mode is on but no block has been removed, so the lowest stored block is still genesis.
    EXPECT_EQ(pruned["pruneheight"].get_int(), 0);
    EXPECT_TRUE(pruned["pruned"].get_bool());
    // ChainQueryTest's TearDown does not reset this flag, so the test has to.
    fPruneMode = false;
}

// A chain of the genesis block alone, which a test may grow.
class BareChainTest : public rpctest::ChainRPCTest
{
protected:
    // The base SetUp is used unchanged, so no fixture blocks are loaded. Only the mining algorithm
    // needs resetting.
    void TearDown() override
    {
        miningAlgo = 1;
        ChainRPCTest::TearDown();
    }
};

TEST_F(BareChainTest, AChainOfTheGenesisBlockAloneHasHeightZero)
{
    EXPECT_EQ(Call(getblockcount).get_int(), 0);
    EXPECT_EQ(Call(getbestblockhash).get_str(), Hex(Params().GetConsensus().hashGenesisBlock));
    // Height 1 is already one past the tip here.
    EXPECT_EQ(ErrorOf(getblockhash, "[1]").code, RPC_INVALID_PARAMETER);
    const UniValue tips = Call(getchaintips);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]["status"].get_str(), "active");
    // The active tip is reported with a branch length of 0, since it does not branch off the
    // active chain.
    EXPECT_EQ(tips[0]["branchlen"].get_int(), 0);
}

TEST_F(BareChainTest, TheLastBlockOfTheMiningAlgorithmGivesTheDifficulty)
{
    // With the genesis block alone there is no block of any algorithm but scrypt's genesis: the
    // others report their proof-of-work limit.
    miningAlgo = 1;
    // The genesis block is scrypt, so with scrypt selected its own header gives the expected
    // difficulty.
    EXPECT_EQ(Call(getdifficulty).get_real(), Call(getblockheader, "[" + Quoted(FixtureBlocks()[0].GetHash()) + "]")["difficulty"].get_real());

    // Heights 101 and 102 are SHA256D blocks at harder bits than the start bits of every block
    // of the other algorithms before them.
    LoadFixture(102);
    // This is the difficulty of bits 0x1e100000, the start bits.
    const double start = 0.00024413689970970154;
    const double harder = Call(getblockheader, "[" + Quoted(FixtureBlocks()[102].GetHash()) + "]")["difficulty"].get_real();
    // This guards the table below: if both values were equal, the rows could not tell whether the
    // right algorithm's block was used.
    EXPECT_GT(harder, start);
    const struct {
        int algo;
        double difficulty;
    } cases[] = {{0, harder}, {1, start}, {2, start}};
    // The tip at height 102 is SHA256D, so only algorithm 0 may report the harder value. For
    // scrypt and X11 the command must look past the tip to their own last block.
    for (const auto& c : cases) {
        miningAlgo = c.algo;
        EXPECT_DOUBLE_EQ(Call(getdifficulty).get_real(), c.difficulty) << c.algo;
    }
}

TEST_F(ChainQueryTest, BlockHashesByTimeNeedTheTimestampIndex)
{
    // The fixture runs without the timestamp index, so a well-formed request, later time first,
    // ends in an error and not in an empty list.
    const rpctest::CallError e = ErrorOf(getblockhashes, "[1392843024, 1392796564]");
    EXPECT_EQ(e.code, RPC_INVALID_ADDRESS_OR_KEY);
    EXPECT_EQ(e.message, "No information available for block hashes");
}

class TimestampIndexTest : public ChainQueryTest
{
protected:
    // The option is handed over at construction, before SetUp loads the blocks, so the index is on
    // while they are added.
    TimestampIndexTest() : ChainQueryTest({"-timestampindex"}) {}
};

TEST_F(TimestampIndexTest, BlockHashesWithinATimeRange)
{
    // If the option had not taken effect, the queries below would only give the missing-index
    // error, so the test stops here.
    ASSERT_TRUE(fTimestampIndex);
    const auto timeOf = [](int h) { return std::to_string(FixtureBlocks()[h].nTime); };
    // The later time comes first and both ends are included: the times of heights 12 and 10 give
    // the three blocks 10, 11 and 12, lowest first.
    const UniValue hashes = Call(getblockhashes, "[" + timeOf(12) + ", " + timeOf(10) + "]");
    ASSERT_EQ(hashes.size(), 3u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(hashes[i].get_str(), Hex(FixtureBlocks()[10 + i].GetHash())) << i;
    // With the earlier time first the range is empty, and the answer is an empty list rather than
    // an error.
    EXPECT_EQ(Call(getblockhashes, "[" + timeOf(10) + ", " + timeOf(12) + "]").size(), 0u);
    // Equal bounds still find the block made at that very second, which shows that both ends are
    // inclusive.
    EXPECT_EQ(Call(getblockhashes, "[" + timeOf(150) + ", " + timeOf(150) + "]")[0].get_str(),
              Hex(FixtureBlocks()[150].GetHash()));
}

// A node whose start-up has not loaded the chain state answers with an error, never through a
// null pointer.
TEST(ChainCommandsWithoutChainState, AnswerWithAnErrorInsteadOfReadingNothing)
{
    // There is no fixture here: only the network parameters are selected, and no chain state is
    // created.
    SelectParams("regtest");
    // The parameters are well formed, so each call gets past its usage check and must stop at the
    // missing chain state.
    const struct {
        rpcfn_type actor;
        const char* params;
    } calls[] = {
        {getbestblockhash, "[]"},
        {getblockchaininfo, "[]"},
        {getchaintips, "[]"},
        {gettxout, "[\"00\", 0]"},
        {gettxoutsetinfo, "[]"},
        {verifychain, "[]"},
    };
    for (const auto& c : calls) {
        const rpctest::CallError e = ErrorOf(c.actor, c.params);
        EXPECT_EQ(e.code, RPC_INTERNAL_ERROR) << c.params;
        EXPECT_EQ(e.message, "No chain state loaded") << c.params;
    }
    // What needs no chain state still answers.
    EXPECT_EQ(rpctest::ErrorOf(getblockcount).code, 0);
    // The lookup of the hash fails first, so the command answers as it would for any unknown
    // block.
    EXPECT_EQ(ErrorOf(getblock, "[\"00\"]").message, "Block not found");
}
