// The explorer commands on the committed regtest chain, connected with the address and spent
// indexes on, a block spending the fixture key's first coinbase to a second key, and a pool
// transaction spending its second one.
#include "rpc/address_index.h"

#include "chain/disk_chain.h"
#include "mempool/mempool_test_util.h"

#include "handler_test_util.h"

#include "textforms/base58_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using rpctest::Call;
using rpctest::FailureOf;
using rpctest::KeysOf;
using Keys = std::vector<std::string>;

// Paid by both the mined spend and the pool spend; their change outputs are computed by
// subtracting it.
constexpr CAmount FEE = 10000;
// Height of the block that SetUp adds on top of the fixture chain. With one coinbase per block to
// the fixture key it also gives many of the expected counts.
constexpr int SPEND_HEIGHT = 151;

// Gives each test the same chain and two addresses: the fixture key, which has a long history, and
// the other key, which has a single receipt. Tests build JSON parameters with the helpers here,
// run a command through Call or FailureOf and compare with values taken from the blocks.
class AddressIndexCommandsTest : public chaintest::DiskChainTest
{
protected:
    void SetUp() override
    {
        // Both flags must be on before the blocks are connected, because index records are written
        // during connection; setting them later would leave the history unindexed.
        fAddressIndex = true;
        fSpentIndex = true;
        DiskChainTest::SetUp();
        LoadFixture();
        fixtureAddress = CFerroxAddress(signer.key.GetPubKey().GetID()).ToString();
        otherAddress = CFerroxAddress(other.key.GetPubKey().GetID()).ToString();

        // Block 151: the first coinbase to the other key (1 QVX) and back to the fixture key.
        const COutPoint first = CoinbaseOut(1);
        // Kept for the tests: it is the one amount that leaves the fixture address, so balance and
        // delta checks subtract it.
        firstValue = CoinbaseOf(1).vout[0].nValue;
        // Output 0 pays the other key and output 1 returns the rest, so the input equals
        // PILTS_PER_COIN + change + FEE. Tests rely on these output positions.
        spend = Spend({first}, {CTxOut(PILTS_PER_COIN, other.scriptPubKey), ToKey(firstValue - PILTS_PER_COIN - FEE)});
        Add(MakeBlock({spend}, FEE));
    }
    void TearDown() override
    {
        // The pool's clearing leaves its index records, which the process-wide pool keeps.
        for (const uint256& txid : pooled) {
            mempool.RemoveAddressIndex(txid);
            mempool.RemoveSpentIndex(txid);
        }
        mempool.Clear();
        DiskChainTest::TearDown();
    }

    // Every output of the connected blocks that pays script, as (height, value).
    std::vector<std::pair<int, CAmount>> ReceiptsOf(const CScript& script)
    {
        // Reads the blocks back from disk instead of asking the index, so the expected sums do not
        // depend on the code under test. The loop starts at height 1 and leaves the genesis block
        // out.
        std::vector<std::pair<int, CAmount>> receipts;
        for (int h = 1; h <= chainActive.Height(); h++) {
            CBlock block;
            EXPECT_TRUE(ReadBlockFromDisk(block, chainActive[h], Params().GetConsensus()));
            for (const CTransaction& tx : block.vtx) {
                for (const CTxOut& out : tx.vout) {
                    if (out.scriptPubKey == script) receipts.emplace_back(h, out.nValue);
                }
            }
        }
        return receipts;
    }

    // Puts a transaction spending the second coinbase (a quarter to the other key) into the pool
    // with its index records.
    CMutableTransaction AddPoolSpend()
    {
        const CAmount value = CoinbaseOf(2).vout[0].nValue;
        // The change is what remains after the rounded-down quarter and the fee, so no unit is
        // lost to the division: 400000000 would split into 100000000 for the other key, 299990000
        // back and 10000 as fee.
        const CMutableTransaction tx =
            Spend({CoinbaseOut(2)}, {CTxOut(value / 4, other.scriptPubKey), ToKey(value - value / 4 - FEE)});
        const CTxMemPoolEntry entry = mempooltest::EntryBuilder().Fee(FEE).Time(GetTime()).FromTx(tx);
        mempooltest::AddToPool(mempool, entry);
        // TearDown walks this list, so a transaction put into the pool without being recorded here
        // would leave index records behind for later tests.
        pooled.push_back(tx.GetHash());
        LOCK(cs_main);
        // An input names only the output it spends; the address and amount for its index record
        // have to be looked up in the coins, here through a view over the chain tip's cache while
        // cs_main is held.
        CCoinsViewCache view(pcoinsTip.get());
        mempool.AddAddressIndex(entry, view);
        mempool.AddSpentIndex(entry, view);
        return tx;
    }

    // Adds the quotes and escapes nothing, which suffices for the base58 and hex texts passed to
    // it.
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
    // The extra text lands inside the object after the array and must bring its own comma: address
    // A with extra \", \"start\": 5\" becomes [{\"addresses\": [\"A\"], \"start\": 5}].
    static std::string AddressesObject(const std::vector<std::string>& addresses, const std::string& extra = "")
    {
        std::string json = "[{\"addresses\": [";
        for (size_t i = 0; i < addresses.size(); i++) json += (i ? ", " : "") + Quoted(addresses[i]);
        return json + "]" + extra + "}]";
    }

    chaintest::TestSigner other{2};
    std::string fixtureAddress;
    std::string otherAddress;
    CMutableTransaction spend;
    CAmount firstValue = 0;
    // Ids of the transactions whose pool index records TearDown still has to remove.
    std::vector<uint256> pooled;
};

TEST_F(AddressIndexCommandsTest, BalanceCountsEveryEntryAndReceivedOnlyThePositiveOnes)
{
    CAmount received = 0;
    // Covers the coinbases and also the change of the spend, which counts as received although it
    // returns to the same address.
    for (const auto& [height, value] : ReceiptsOf(signer.scriptPubKey)) received += value;
    const UniValue balance = Call(&getaddressbalance, "[" + Quoted(fixtureAddress) + "]");
    EXPECT_EQ(KeysOf(balance), (Keys{"balance", "received"}));
    EXPECT_EQ(balance["received"].get_int64(), received);
    // The first coinbase's spend is the only negative entry, so the two figures differ by exactly
    // its value.
    EXPECT_EQ(balance["balance"].get_int64(), received - firstValue);

    // The object form gives the same; a repeated address is read twice.
    EXPECT_EQ(Call(&getaddressbalance, AddressesObject({fixtureAddress})).write(), balance.write());
    const UniValue twice = Call(&getaddressbalance, AddressesObject({fixtureAddress, fixtureAddress}));
    EXPECT_EQ(twice["received"].get_int64(), 2 * received);
    EXPECT_EQ(twice["balance"].get_int64(), 2 * (received - firstValue));
    EXPECT_EQ(Call(&getaddressbalance, "[" + Quoted(otherAddress) + "]").write(),
              "{\"balance\":100000000,\"received\":100000000}");
}

TEST_F(AddressIndexCommandsTest, TxidsInIndexOrderForOneAddressAndSortedForMore)
{
    // The empty first element makes the position equal the height: coinbases[10] is the coinbase
    // of block 10.
    std::vector<std::string> coinbases{""};
    for (int h = 1; h <= SPEND_HEIGHT; h++) coinbases.push_back(CoinbaseOf(h).GetHash().GetHex());
    const std::string spendId = spend.GetHash().GetHex();

    // One address: each txid once, where it first appears (the spend both pays and spends).
    const UniValue all = Call(&getaddresstxids, "[" + Quoted(fixtureAddress) + "]");
    // 151 coinbases plus the spend make 152. The spend has two entries for this address, its input
    // and its change, but is listed once.
    ASSERT_EQ(all.size(), static_cast<size_t>(SPEND_HEIGHT + 1));
    for (int h = 1; h <= SPEND_HEIGHT; h++) EXPECT_EQ(all[h - 1].get_str(), coinbases[h]) << h;
    // The spend follows its own block's coinbase, so it comes last.
    EXPECT_EQ(all[SPEND_HEIGHT].get_str(), spendId);
    EXPECT_EQ(Call(&getaddresstxids, AddressesObject({fixtureAddress})).write(), all.write());

    // Both ends are inclusive: 10 to 12 returns three ids.
    const UniValue range = Call(&getaddresstxids, AddressesObject({fixtureAddress}, ", \"start\": 10, \"end\": 12"));
    EXPECT_EQ(range.write(), "[\"" + coinbases[10] + "\",\"" + coinbases[11] + "\",\"" + coinbases[12] + "\"]");
    // One bound alone, or bounds that are not numbers, read the whole history; end below start
    // reads nothing.
    for (const char* bounds : {", \"start\": 10", ", \"start\": \"10\", \"end\": 12"}) {
        EXPECT_EQ(Call(&getaddresstxids, AddressesObject({fixtureAddress}, bounds)).size(), all.size()) << bounds;
    }
    // Here a backwards range is simply empty, while getaddressdeltas reports an error for the same
    // bounds.
    EXPECT_EQ(Call(&getaddresstxids, AddressesObject({fixtureAddress}, ", \"start\": 10, \"end\": 5")).size(), 0u);

    // Two addresses, even the same one twice: the sorted set of (height, txid text).
    const UniValue both = Call(&getaddresstxids, AddressesObject({otherAddress, fixtureAddress}));
    // Height 151 holds two ids, and their order depends on the hash text, which the test cannot
    // know in advance. Sorting them here gives the expected order; lower heights have one id each.
    std::vector<std::string> lastTwo{coinbases[SPEND_HEIGHT], spendId};
    std::sort(lastTwo.begin(), lastTwo.end());
    // The spend touches both addresses, yet the set keeps it once, so the size does not grow.
    ASSERT_EQ(both.size(), all.size());
    EXPECT_EQ(both[SPEND_HEIGHT - 1].get_str(), lastTwo[0]);
    EXPECT_EQ(both[SPEND_HEIGHT].get_str(), lastTwo[1]);
    EXPECT_EQ(Call(&getaddresstxids, AddressesObject({fixtureAddress, fixtureAddress})).write(), both.write());
    EXPECT_EQ(Call(&getaddresstxids, "[" + Quoted(otherAddress) + "]").write(), "[\"" + spendId + "\"]");
}

TEST_F(AddressIndexCommandsTest, DeltasAreNegativeForInputsAndComeAddressByAddress)
{
    const UniValue deltas =
        Call(&getaddressdeltas, AddressesObject({fixtureAddress, otherAddress}, ", \"start\": 151, \"end\": 151"));
    const std::string spendId = spend.GetHash().GetHex();
    const CAmount reward = CoinbaseOf(SPEND_HEIGHT).vout[0].nValue;
    // Expected order: all entries of the first address asked for, then those of the second. Within
    // the fixture address the coinbase (blockindex 0) precedes the spend (blockindex 1), whose
    // input 0 precedes its output 1. For a negative entry, index is the position of the input.
    const struct {
        CAmount nimbs;
        std::string txid;
        int index;
        int blockindex;
        std::string address;
    } expected[] = {
        {reward, CoinbaseOf(SPEND_HEIGHT).GetHash().GetHex(), 0, 0, fixtureAddress},
        {-firstValue, spendId, 0, 1, fixtureAddress},
        {firstValue - PILTS_PER_COIN - FEE, spendId, 1, 1, fixtureAddress},
        {PILTS_PER_COIN, spendId, 0, 1, otherAddress},
    };
    ASSERT_EQ(deltas.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        const UniValue& d = deltas[i];
        EXPECT_EQ(KeysOf(d), (Keys{"nimbs", "txid", "index", "blockindex", "height", "address"}));
        EXPECT_EQ(d["nimbs"].get_int64(), expected[i].nimbs) << i;
        EXPECT_EQ(d["txid"].get_str(), expected[i].txid) << i;
        EXPECT_EQ(d["index"].get_int(), expected[i].index) << i;
        EXPECT_EQ(d["blockindex"].get_int(), expected[i].blockindex) << i;
        EXPECT_EQ(d["height"].get_int(), SPEND_HEIGHT) << i;
        EXPECT_EQ(d["address"].get_str(), expected[i].address) << i;
    }
    // A repeated address repeats its entries; end = start is a range of one height.
    EXPECT_EQ(Call(&getaddressdeltas, AddressesObject({otherAddress, otherAddress})).size(), 2u);
    // Block 5 gives this address nothing but its coinbase, hence one entry.
    EXPECT_EQ(Call(&getaddressdeltas, AddressesObject({fixtureAddress}, ", \"start\": 5, \"end\": 5")).size(), 1u);

    const auto backwards = FailureOf(&getaddressdeltas, AddressesObject({fixtureAddress}, ", \"start\": 10, \"end\": 5"));
    EXPECT_EQ(backwards.code, -5);
    EXPECT_EQ(backwards.message, "End value is expected to be greater than start");
    // The range is checked before the addresses.
    EXPECT_EQ(FailureOf(&getaddressdeltas, R"([{"addresses": ["nonsense"], "start": 10, "end": 5}])").message,
              "End value is expected to be greater than start");
    // This command takes only the object form; a bare address gets the usage text with code -1.
    const auto single = FailureOf(&getaddressdeltas, "[" + Quoted(fixtureAddress) + "]");
    EXPECT_EQ(single.code, -1);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(single.message.rfind("getaddressdeltas\n", 0), 0u);
}

TEST_F(AddressIndexCommandsTest, UnspentOutputsByHeight)
{
    const UniValue utxos = Call(&getaddressutxos, "[" + Quoted(fixtureAddress) + "]");
    // Every coinbase but the spent first one, and the change.
    ASSERT_EQ(utxos.size(), static_cast<size_t>(SPEND_HEIGHT));
    int lastHeight = 0;
    std::set<std::string> txids;
    for (const UniValue& utxo : utxos.getValues()) {
        EXPECT_EQ(KeysOf(utxo), (Keys{"address", "txid", "outputIndex", "script", "nimbs", "height"}));
        EXPECT_EQ(utxo["address"].get_str(), fixtureAddress);
        EXPECT_EQ(utxo["script"].get_str(), HexEncode(signer.scriptPubKey));
        // Equal heights are allowed because block 151 contributes two outputs, its coinbase and
        // the change.
        EXPECT_GE(utxo["height"].get_int(), lastHeight);
        lastHeight = utxo["height"].get_int();
        txids.insert(utxo["txid"].get_str());
    }
    // Block 1's coinbase is spent, so the list starts at height 2.
    EXPECT_EQ(utxos[0]["height"].get_int(), 2);
    EXPECT_EQ(txids.count(CoinbaseOf(1).GetHash().GetHex()), 0u);
    EXPECT_EQ(txids.count(spend.GetHash().GetHex()), 1u);

    const UniValue theirs = Call(&getaddressutxos, AddressesObject({otherAddress}));
    EXPECT_EQ(theirs.write(), "[{\"address\":\"" + otherAddress + "\",\"txid\":\"" + spend.GetHash().GetHex() +
                                  "\",\"outputIndex\":0,\"script\":\"" + HexEncode(other.scriptPubKey) +
                                  "\",\"nimbs\":100000000,\"height\":151}]");
}

TEST_F(AddressIndexCommandsTest, ThePoolShowsPreviousOutputsForSpendsOnly)
{
    EXPECT_EQ(Call(&getaddressmempool, "[" + Quoted(fixtureAddress) + "]").size(), 0u);
    // This local hides the fixture's list of the same name; AddPoolSpend has already put the id
    // there for TearDown.
    const CMutableTransaction pooled = AddPoolSpend();
    const std::string pooledId = pooled.GetHash().GetHex();

    const UniValue theirs = Call(&getaddressmempool, "[" + Quoted(otherAddress) + "]");
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(KeysOf(theirs[0]), (Keys{"address", "txid", "index", "nimbs", "timestamp"}));
    EXPECT_EQ(theirs[0]["txid"].get_str(), pooledId);
    // The same rounded-down division as in AddPoolSpend, so the amounts match for any coinbase
    // value.
    EXPECT_EQ(theirs[0]["nimbs"].get_int64(), CoinbaseOf(2).vout[0].nValue / 4);
    EXPECT_EQ(theirs[0]["timestamp"].get_int64(), GetTime());

    const UniValue ours = Call(&getaddressmempool, AddressesObject({fixtureAddress}));
    // One entry for the input and one for the change. The loop tells them apart by sign and so
    // assumes no order between them.
    ASSERT_EQ(ours.size(), 2u);
    int spends = 0;
    for (const UniValue& entry : ours.getValues()) {
        if (entry["nimbs"].get_int64() > 0) {
            EXPECT_EQ(entry["index"].get_int(), 1);
            EXPECT_EQ(KeysOf(entry).size(), 5u);
            continue;
        }
        ++spends;
        EXPECT_EQ(KeysOf(entry), (Keys{"address", "txid", "index", "nimbs", "timestamp", "prevtxid", "prevout"}));
        // The input is shown with the whole value of the spent coinbase, not the net amount after
        // change.
        EXPECT_EQ(entry["nimbs"].get_int64(), -CoinbaseOf(2).vout[0].nValue);
        EXPECT_EQ(entry["prevtxid"].get_str(), CoinbaseOf(2).GetHash().GetHex());
        EXPECT_EQ(entry["prevout"].get_int(), 0);
    }
    // Without this count the loop would also pass if both entries were receipts.
    EXPECT_EQ(spends, 1);
}

TEST_F(AddressIndexCommandsTest, SpentInfoFromThePoolThenFromTheBlocks)
{
    const CMutableTransaction pooled = AddPoolSpend();
    auto query = [](const COutPoint& out) {
        return "[{\"txid\": \"" + out.hash.GetHex() + "\", \"index\": " + std::to_string(out.n) + "}]";
    };
    // Height -1 marks a spend that is still in the pool. The index in the answer is the position
    // of the spending input, not of the output asked about.
    EXPECT_EQ(Call(&getspentinfo, query(CoinbaseOut(2))).write(),
              "{\"txid\":\"" + pooled.GetHash().GetHex() + "\",\"index\":0,\"height\":-1}");
    EXPECT_EQ(Call(&getspentinfo, query(CoinbaseOut(1))).write(),
              "{\"txid\":\"" + spend.GetHash().GetHex() + "\",\"index\":0,\"height\":151}");

    // Mined, the spend leaves the pool and the block's height shows.
    const CBlock block = MakeBlock({pooled}, FEE);
    Add(block);
    {
        LOCK(cs_main);
        std::list<CTransaction> conflicts;
        // The pool is told about the block explicitly, at height 152. Its spent record has to go
        // with the transaction for the next query to show 152 instead of -1, and the address
        // records go too, as the last query of this part checks.
        mempool.RemoveForBlock(block.vtx, SPEND_HEIGHT + 1, conflicts);
    }
    EXPECT_EQ(Call(&getspentinfo, query(CoinbaseOut(2))).write(),
              "{\"txid\":\"" + pooled.GetHash().GetHex() + "\",\"index\":0,\"height\":152}");
    EXPECT_EQ(Call(&getaddressmempool, "[" + Quoted(otherAddress) + "]").size(), 0u);

    // The first two rows are well-formed questions about outputs with no recorded spend. The
    // others are malformed: a txid that is not hex has its own code, -8, while a missing index, an
    // index given as text and a numeric txid share one message.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {query(CoinbaseOut(3)), -5, "Unable to get spent info"},
        {query(COutPoint(CoinbaseOut(1).hash, 1)), -5, "Unable to get spent info"},
        {R"([{"txid": "zz", "index": 0}])", -8, "txid must be hexadecimal string (not 'zz')"},
        {R"([{"txid": ")" + CoinbaseOut(1).hash.GetHex() + "\"}]", -5, "Invalid txid or index"},
        {R"([{"txid": ")" + CoinbaseOut(1).hash.GetHex() + R"(", "index": "0"}])", -5, "Invalid txid or index"},
        {R"([{"txid": 1, "index": 0}])", -5, "Invalid txid or index"},
    };
    for (const auto& c : cases) {
        const auto failure = FailureOf(&getspentinfo, c.params);
        EXPECT_EQ(failure.code, c.code) << c.params;
        EXPECT_EQ(failure.message, c.message) << c.params;
    }
    // A bare txid instead of an object gets the usage text, matched by its first line.
    EXPECT_EQ(FailureOf(&getspentinfo, "[" + Quoted(CoinbaseOut(1).hash.GetHex()) + "]").message.rfind(
                  "getspentinfo\n", 0),
              0u);
}

TEST_F(AddressIndexCommandsTest, BadAddressListsAreRefusedBeforeAnyRead)
{
    // The first three rows use the bare form and the rest the object form. A number is an invalid
    // address when bare but a JSON type error inside the array. The last two rows put a valid
    // address first, showing that one bad element refuses the whole list.
    const struct {
        std::string params;
        int code;
        std::string message;
    } cases[] = {
        {R"(["nonsense"])", -5, "Invalid address"},
        {R"([5])", -5, "Invalid address"},
        {R"([["x"]])", -5, "Invalid address"},
        {R"([{}])", -5, "Addresses is expected to be an array"},
        {"[{\"addresses\": " + Quoted(fixtureAddress) + "}]", -5, "Addresses is expected to be an array"},
        {"[{\"addresses\": [" + Quoted(fixtureAddress) + ", 5]}]", -1, "JSON value is not a string as expected"},
        {"[{\"addresses\": [" + Quoted(fixtureAddress) + ", \"nonsense\"]}]", -5, "Invalid address"},
    };
    // getaddressdeltas is left out because it answers the bare form with its usage text, so the
    // first rows would not apply.
    for (rpctest::Handler handler : {&getaddressbalance, &getaddresstxids, &getaddressutxos, &getaddressmempool}) {
        for (const auto& c : cases) {
            const auto failure = FailureOf(handler, c.params);
            EXPECT_EQ(failure.code, c.code) << c.params;
            EXPECT_EQ(failure.message, c.message) << c.params;
        }
        EXPECT_EQ(FailureOf(handler, "[]").code, -1);
    }
}

TEST_F(AddressIndexCommandsTest, WithoutTheIndexesNothingIsAvailable)
{
    // Switched off after SetUp has written the records, so the refusals come from the flags and
    // not from missing data.
    fAddressIndex = false;
    fSpentIndex = false;
    const std::string one = "[" + Quoted(fixtureAddress) + "]";
    for (rpctest::Handler handler : {&getaddressbalance, &getaddresstxids, &getaddressutxos}) {
        const auto failure = FailureOf(handler, one);
        EXPECT_EQ(failure.code, -5);
        EXPECT_EQ(failure.message, "No information available for address");
    }
    EXPECT_EQ(FailureOf(&getaddressdeltas, AddressesObject({fixtureAddress})).message,
              "No information available for address");
    // The pool command does not fail without the indexes; with nothing in the pool it returns an
    // empty list.
    EXPECT_EQ(Call(&getaddressmempool, one).write(), "[]");
    EXPECT_EQ(FailureOf(&getspentinfo, "[{\"txid\": \"" + CoinbaseOut(1).hash.GetHex() + "\", \"index\": 0}]").message,
              "Unable to get spent info");
}

// Records written straight into the index: sums that would leave the 64-bit range.
TEST_F(AddressIndexCommandsTest, SumsOutOfRangeAreErrors)
{
    const uint160 hash = other.key.GetPubKey().GetID();
    const CAmount max = std::numeric_limits<CAmount>::max();
    // The height, which also feeds the transaction hash, is what varies, so each record gets its
    // own key and none overwrites another. The spending flag stays false even for negative values.
    auto entry = [&](int height) {
        return CAddressIndexKey(ADDRESS_TYPE_KEY_HASH, hash, height, 0, chaintest::TestHash(height), 0, false);
    };
    // Row by row: max alone still fits; max + 1 overflows; -max twice falls below the minimum; in
    // the last row the balance would be 5, but received would reach max + 5, so that sum is
    // checked as well.
    const struct {
        std::vector<std::pair<CAddressIndexKey, CAmount>> records;
        const char* answer;
    } cases[] = {
        {{{entry(200), max}}, "{\"balance\":9223372036854775807,\"received\":9223372036854775807}"},
        {{{entry(200), max}, {entry(201), 1}}, nullptr},
        {{{entry(200), -max}, {entry(201), -max}}, nullptr},
        {{{entry(200), max}, {entry(201), -max}, {entry(202), 5}}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<CAddressIndexKey, CAmount>> stale;
        // Writing only adds records, so the address is emptied first: of its receipt at height 151
        // in the first round, and of the previous row's records after that.
        ASSERT_TRUE(pblocktree->ReadAddressIndex(hash, 1, stale));
        ASSERT_TRUE(pblocktree->EraseAddressIndex(stale));
        ASSERT_TRUE(pblocktree->WriteAddressIndex(c.records));
        const auto failure = FailureOf(&getaddressbalance, "[" + Quoted(otherAddress) + "]");
        if (c.answer != nullptr) {
            // FailureOf reports code 0 when the command succeeds, so it can run before the outcome
            // is known; the answer is then fetched by a second call.
            EXPECT_EQ(failure.code, 0);
            EXPECT_EQ(Call(&getaddressbalance, "[" + Quoted(otherAddress) + "]").write(), c.answer);
        } else {
            EXPECT_EQ(failure.code, -1) << c.records.size();
            EXPECT_EQ(failure.message, "value out of range") << c.records.size();
        }
    }

}

} // namespace
