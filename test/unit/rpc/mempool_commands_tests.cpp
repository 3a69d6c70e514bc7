// The pool and unspent-output commands: getmempoolinfo, getrawmempool, gettxout with and
// without the pool, and gettxoutsetinfo with its hash over the statistics stream.
#include "chain_rpc_fixture.h"

#include "chain/coins_db.h"
#include "chain/dbwrapper.h"
#include "crypto/hash.h"
#include "rpc/blockchain.h"
#include "rpc/mempool_json.h"
#include "rpc/parameters.h"
#include "rpc/utxo_stats.h"
#include "util/datadir.h"
#include "util/log_capture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::ErrorOf;

namespace {

// Each test starts from the loaded fixture chain, whose tip is block 150. The heights,
// confirmations and totals expected below are counted from that tip, so a longer or shorter
// fixture chain would change them.
class MempoolCommandsTest : public rpctest::ChainRPCTest
{
protected:
    void SetUp() override
    {
        // An override replaces the base set-up, so it has to be called by hand, and before the
        // chain is loaded on top of it.
        ChainRPCTest::SetUp();
        LoadFixture();
    }

    // Builds the gettxout parameters as JSON text. The extra text is pasted in unchanged behind
    // the index, so it must bring its own comma: ", false" gives a third argument, and the default
    // leaves the array at two.
    static std::string OutParam(const uint256& hash, int n, const char* extra = "")
    {
        return "[" + Quoted(hash) + ", " + std::to_string(n) + extra + "]";
    }

    // The pool's sizes are compared with this serialized length. The mutable transaction is first
    // turned into a CTransaction, then measured in network format.
    static size_t SizeOf(const CMutableTransaction& tx)
    {
        return GetSerializeSize(CTransaction(tx), SER_NETWORK, PROTOCOL_VERSION);
    }
};

} // namespace

TEST_F(MempoolCommandsTest, AnEmptyPool)
{
    // The flag changes the container as well as the content: ids come as an array, the verbose
    // form as an object keyed by id, and an empty pool keeps that difference.
    EXPECT_EQ(Call(getrawmempool).write(), "[]");
    EXPECT_EQ(Call(getrawmempool, "[true]").write(), "{}");
    const UniValue info = Call(getmempoolinfo);
    // Comparing vectors pins the order of the keys as well as their names.
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"size", "bytes", "usage", "maxmempool", "mempoolminfee"}));
    EXPECT_EQ(info["size"].get_int(), 0);
    EXPECT_EQ(info["bytes"].get_int(), 0);
    // 300 million bytes, counted in decimal megabytes; 300 x 2^20 would be 314572800.
    EXPECT_EQ(info["maxmempool"].get_int64(), 300000000);
    EXPECT_EQ(info["mempoolminfee"].write(), "0.00000000");
    EXPECT_EQ(ErrorOf(getrawmempool, "[1]").message, "JSON value is not a boolean as expected");
}

TEST_F(MempoolCommandsTest, PoolEntriesWithTheirPackagesAndParents)
{
    // A parent with two outputs; a child spending both of them and a chain output.
    const CMutableTransaction parent =
        Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) / 2), ToKey(FixtureCoinbaseValue(1) / 2 - 20000)});
    // The parent has to be in the pool before the child is offered, because the child spends its
    // outputs. Its outputs add up to the coinbase value less 20000, which is the fee expected
    // below.
    Accept(parent);
    const CMutableTransaction child = Spend({COutPoint(parent.GetHash(), 0), COutPoint(parent.GetHash(), 1), FixtureCoinbase(2)},
                                            {ToKey(FixtureCoinbaseValue(1) + FixtureCoinbaseValue(2) - 20000 - 30000)});
    // The child takes in the parent's outputs (coinbase 1 less 20000) and coinbase 2, and pays out
    // 50000 less than the two coinbases together, so its own fee is 30000.
    Accept(child);
    // Raises the parent by 5000 in fee and by nothing in priority. The entry then shows two
    // figures: the fee really paid stays 20000, and the modified fee becomes 25000.
    mempool.PrioritiseTransaction(parent.GetHash(), parent.GetHash().GetHex(), 0, 5000);

    // The expected order is that of uint256 values, so the hex is parsed back before comparing.
    // Sorting the strings themselves could give another order.
    std::vector<std::string> sorted{parent.GetHash().GetHex(), child.GetHash().GetHex()};
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return uint256S(a) < uint256S(b);
    });
    const UniValue ids = Call(getrawmempool);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0].get_str(), sorted[0]);
    EXPECT_EQ(ids[1].get_str(), sorted[1]);

    const UniValue verbose = Call(getrawmempool, "[true]");
    // These are references into the verbose result, which therefore has to stay alive as long as
    // they are used.
    const UniValue& p = verbose[parent.GetHash().GetHex()];
    const UniValue& c = verbose[child.GetHash().GetHex()];
    EXPECT_EQ(p.getKeys(), (std::vector<std::string>{"size", "fee", "modifiedfee", "time", "height", "startingpriority",
                                                     "currentpriority", "descendantcount", "descendantsize",
                                                     "descendantfees", "depends"}));
    EXPECT_EQ(p["size"].get_int64(), static_cast<int64_t>(SizeOf(parent)));
    EXPECT_EQ(p["fee"].write(), "0.00020000");
    EXPECT_EQ(p["modifiedfee"].write(), "0.00025000");
    EXPECT_EQ(p["height"].get_int(), 150);
    // An exact comparison, so the clock must read the same here as when the parent was accepted.
    EXPECT_EQ(p["time"].get_int64(), GetTime());
    // An entry counts as its own descendant: parent and child make 2, and the sizes are summed the
    // same way.
    EXPECT_EQ(p["descendantcount"].get_int(), 2);
    EXPECT_EQ(p["descendantsize"].get_int64(), static_cast<int64_t>(SizeOf(parent) + SizeOf(child)));
    // Package fees in pilts, the modified fee of the parent included.
    EXPECT_EQ(p["descendantfees"].write(), "55000");
    EXPECT_EQ(p["depends"].write(), "[]");
    EXPECT_GT(p["currentpriority"].get_real(), 0);

    // With no descendants but itself, the child reports only its own fee. The parent's 55000 is
    // 20000 + 5000 + 30000. Package fees are plain integers, unlike the decimal amounts in the fee
    // fields.
    EXPECT_EQ(c["descendantcount"].get_int(), 1);
    EXPECT_EQ(c["descendantfees"].write(), "30000");
    EXPECT_EQ(c["modifiedfee"].write(), "0.00030000");
    // The parent once, although two outputs of it are spent; the chain output not at all.
    EXPECT_EQ(c["depends"].write(), "[\"" + parent.GetHash().GetHex() + "\"]");

    const UniValue info = Call(getmempoolinfo);
    EXPECT_EQ(info["size"].get_int(), 2);
    EXPECT_EQ(info["bytes"].get_int64(), static_cast<int64_t>(SizeOf(parent) + SizeOf(child)));
    // Memory use has no fixed value to expect, so it is compared with what the pool itself
    // reports.
    EXPECT_EQ(info["usage"].get_int64(), static_cast<int64_t>(mempool.MemoryUsage()));
}

TEST_F(MempoolCommandsTest, OutputsOfTheChainAndOfThePool)
{
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    // From here on the output of coinbase 1 is unspent on the chain but spent in the pool, and the
    // cases below depend on that difference.
    Accept(spend);
    const uint256 tipHash = FixtureBlocks()[150].GetHash();

    const UniValue chainOut = Call(gettxout, OutParam(FixtureBlocks()[7].vtx[0].GetHash(), 0));
    EXPECT_EQ(chainOut.getKeys(), (std::vector<std::string>{"bestblock", "confirmations", "value", "scriptPubKey", "coinbase"}));
    EXPECT_EQ(chainOut["bestblock"].get_str(), Hex(tipHash));
    // The containing block counts as the first confirmation: 150 - 7 + 1 = 144. For the tip's own
    // coinbase the same sum gives 1.
    EXPECT_EQ(chainOut["confirmations"].get_int(), 144);
    EXPECT_EQ(chainOut["value"].write(), "2.00000000");
    EXPECT_EQ(chainOut["scriptPubKey"]["hex"].get_str(), HexEncode(signer.key.script));
    EXPECT_EQ(chainOut["scriptPubKey"]["addresses"][0].get_str(), signer.key.address);
    EXPECT_TRUE(chainOut["coinbase"].get_bool());
    EXPECT_EQ(Call(gettxout, OutParam(FixtureBlocks()[150].vtx[0].GetHash(), 0))["confirmations"].get_int(), 1);

    // Without a third argument the pool is consulted: its outputs are found, and chain outputs it
    // spends are hidden. Passing false turns both answers round, as the paired cases show.
    const struct {
        const char* what;
        std::string params;
        bool fFound;
    } cases[] = {
        {"pool output", OutParam(spend.GetHash(), 0), true},
        {"pool output, pool left out", OutParam(spend.GetHash(), 0, ", false"), false},
        {"chain output spent in the pool", OutParam(FixtureBlocks()[1].vtx[0].GetHash(), 0), false},
        {"the same, pool left out", OutParam(FixtureBlocks()[1].vtx[0].GetHash(), 0, ", false"), true},
        {"past the outputs", OutParam(FixtureBlocks()[7].vtx[0].GetHash(), 1), false},
        {"unknown transaction", OutParam(uint256S("ab"), 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const UniValue out = Call(gettxout, c.params);
        // An output that is not found is a null result, not an error, and this holds for a bad
        // index and an unknown transaction alike.
        EXPECT_EQ(!out.isNull(), c.fFound);
    }
    const UniValue poolOut = Call(gettxout, OutParam(spend.GetHash(), 0));
    // A pool output is in no block yet, so it has 0 confirmations, while bestblock still names the
    // chain tip.
    EXPECT_EQ(poolOut["confirmations"].get_int(), 0);
    EXPECT_FALSE(poolOut["coinbase"].get_bool());
    EXPECT_EQ(poolOut["bestblock"].get_str(), Hex(tipHash));

    EXPECT_EQ(ErrorOf(gettxout, "[\"00\", \"0\"]").message, "JSON value is not an integer as expected");
    EXPECT_EQ(ErrorOf(gettxout, "[\"00\", 0, 1]").message, "JSON value is not a boolean as expected");
}

TEST_F(MempoolCommandsTest, TheUnspentSetStatisticsAreStableAndCountTheChain)
{
    // One more block, with a transaction whose two outputs stay unspent.
    const CMutableTransaction split = Spend({FixtureCoinbase(1)}, {ToKey(100000000), ToKey(99990000)});
    // The transaction goes straight into block 151 without passing through the pool, since the
    // statistics cover the chain's coins.
    const CBlock block = MakeBlock(Tip(), {split}, 10000);
    ASSERT_TRUE(ProcessNewBlock(Params(), &block, true, nullptr, nullptr));

    const UniValue first = Call(gettxoutsetinfo);
    EXPECT_EQ(first.getKeys(), (std::vector<std::string>{"height", "bestblock", "transactions", "txouts",
                                                         "hash_serialized_2", "disk_size", "total_amount"}));
    EXPECT_EQ(first["height"].get_int(), 151);
    EXPECT_EQ(first["bestblock"].get_str(), Hex(block.GetHash()));
    // The coinbases of 2..151 and the split transaction.
    EXPECT_EQ(first["transactions"].get_int(), 151);
    // 150 coinbases with one output each, plus the two outputs of the split. Coinbase 1 is missing
    // because the split spends it.
    EXPECT_EQ(first["txouts"].get_int(), 152);
    CAmount total = 0;
    for (int h = 2; h <= 150; h++) total += FixtureCoinbaseValue(h);
    // Block 151 is not part of the fixture, so its coinbase value is read from the block itself.
    total += block.vtx[0].vout[0].nValue + 100000000 + 99990000;
    EXPECT_EQ(first["total_amount"].write(), ValueFromAmount(total).write());

    // Comparing the whole text means that the hash and the disk size must repeat too, not just the
    // counts.
    EXPECT_EQ(Call(gettxoutsetinfo).write(), first.write());
}

TEST_F(MempoolCommandsTest, AnUnreadableCoinRecordIsADatabaseError)
{
    // A 'C' record whose value is no coin, written behind the node's back.
    {
        LOCK(cs_main);
        // Cached coins are written out first. Then the cache goes before the view it points to,
        // and the view goes before the same database is opened again below.
        ASSERT_TRUE(pcoinsTip->Flush());
        pcoinsTip.reset();
        pcoinsdbview.reset();
        CDBWrapper db(GetDataDirectory() / "chainstate", 1 << 20, false, false, true, &coinsEnv);
        const COutPoint outpoint(uint256S("01"), 0);
        // An empty byte vector is too short to be read back as a coin, while the key is a proper
        // one, so the scan reaches the record and fails on its value. The wrapper closes at the
        // end of this block, before the views are rebuilt.
        ASSERT_TRUE(db.Write(CoinEntry(&outpoint), std::vector<unsigned char>{}));
    }
    {
        LOCK(cs_main);
        // The view is rebuilt first because the cache is constructed on a pointer to it.
        pcoinsdbview = std::make_unique<CCoinsViewDB>(1 << 20, false, false, &coinsEnv);
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    }
    // The capture must be running before the call, or the log line checked at the end would be
    // missed.
    LogCapture log;
    const rpctest::CallError e = ErrorOf(gettxoutsetinfo, "[]");
    EXPECT_EQ(e.code, RPC_DATABASE_ERROR);
    EXPECT_EQ(e.message, "Unable to read UTXO set");
    EXPECT_NE(log.Finish().find("ERROR: GetUTXOStats: unable to read value"), std::string::npos);
}

// The statistics over a small view, against a stream the test writes byte by byte.
TEST_F(MempoolCommandsTest, TheSerializedHashFollowsTheStreamLayout)
{
    const uint256 best = Params().GetConsensus().hashGenesisBlock;
    const uint256 txA = uint256S("aa");  // first in key order: its stored bytes begin 0xaa < 0xbb
    const uint256 txB = uint256S("bb");
    // Its two indexes sort the other way round in the database (VARINT keys of two and three
    // bytes), but the stream takes them in ascending order.
    const uint256 txC = uint256S("cc");
    CCoinsViewDB db(1 << 20, true);
    {
        // Coins are added out of key order, so the expected stream order cannot come from the
        // order of insertion. The best block must be set before the flush, and the flush must
        // happen because the statistics read the database and not this cache.
        CCoinsViewCache cache(&db);
        cache.AddCoin(COutPoint(txB, 0), Coin(CTxOut(50, CScript() << OP_TRUE), 9, false), false);
        cache.AddCoin(COutPoint(txA, 2), Coin(CTxOut(1000, CScript() << OP_2), 5, true), false);
        cache.AddCoin(COutPoint(txA, 0), Coin(CTxOut(100, CScript() << OP_TRUE), 5, true), false);
        // As VARINT keys, 16511 is ff 7f and 16512 is 80 80 00, so the database yields 16512
        // first.
        cache.AddCoin(COutPoint(txC, 16512), Coin(CTxOut(7, CScript() << OP_TRUE), 4, false), false);
        cache.AddCoin(COutPoint(txC, 16511), Coin(CTxOut(8, CScript() << OP_TRUE), 3, false), false);
        cache.SetBestBlock(best);
        ASSERT_TRUE(cache.Flush());
    }
    CUtxoSetStats stats;
    ASSERT_TRUE(GetUTXOStats(&db, stats));
    // The height belongs to the best block, here the genesis block, and not to the coins, which
    // claim heights 3 to 9.
    EXPECT_EQ(stats.nHeight, 0);
    EXPECT_EQ(stats.hashBlock, best);
    EXPECT_EQ(stats.nTransactions, 3u);
    EXPECT_EQ(stats.nTransactionOutputs, 5u);
    // 50 + 1000 + 100 + 7 + 8.
    EXPECT_EQ(stats.nTotalAmount, 1165);

    // The stream opens with the best block's hash, so equal coins at different tips give different
    // hashes.
    std::vector<unsigned char> stream(best.begin(), best.end());
    const auto append = [&stream](std::initializer_list<unsigned char> bytes) { stream.insert(stream.end(), bytes); };
    // Each transaction adds its id, one code for height and coinbase, its outputs and a closing
    // 00. Indexes are written plus one, so output 0 cannot be mistaken for that end mark.
    stream.insert(stream.end(), txA.begin(), txA.end());
    append({0x0b});                    // height 5 x 2 + coinbase
    append({0x01, 0x01, 0x51, 0x64});  // index 0 + 1, OP_TRUE, 100
    // A VARINT adds one to every digit that has a successor: 86 68 reads as (6 + 1) x 128 + 104 =
    // 1000. The 01 before the opcode is the script's length.
    append({0x03, 0x01, 0x52, 0x86, 0x68});  // index 2 + 1, OP_2, 1000 (two VARINT digits)
    append({0x00});
    stream.insert(stream.end(), txB.begin(), txB.end());
    append({0x12});                    // height 9 x 2
    append({0x01, 0x01, 0x51, 0x32});  // index 0 + 1, OP_TRUE, 50
    append({0x00});
    stream.insert(stream.end(), txC.begin(), txC.end());
    // Only one code is written per transaction. The other coin's height of 4 leaves no trace in
    // the stream, so taking the coins in database order would write 08 here.
    append({0x06});                                // height 3 x 2, of the lowest index
    // (0 + 1) x 128 + 0 = 128, then (128 + 1) x 128 + 0 = 16512, which is the index plus one.
    append({0x80, 0x80, 0x00, 0x01, 0x51, 0x08});  // index 16511 + 1, OP_TRUE, 8
    append({0x80, 0x80, 0x01, 0x01, 0x51, 0x07});  // index 16512 + 1, OP_TRUE, 7
    append({0x00});
    EXPECT_EQ(stats.hashSerialized, Hash(stream.begin(), stream.end()));
}
