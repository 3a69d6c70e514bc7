// The smaller mining commands on the regtest chain: the status, the hash-rate estimate and the
// difficulty numbers, the miner's switch and instant mining, prioritisation, the fee estimates,
// the test clock, and the help answer of every command to a wrong argument count.
#include "mining_rpc_fixture.h"
#include "payout_listener.h"

#include "mining/miner.h"
#include "rpc/difficulty.h"
#include "util/base_chain_params.h"

#include <cmath>

using miningrpctest::Args;
using miningrpctest::Call;
using miningrpctest::ErrorOf;
using miningrpctest::KeysOf;
using nodetest::FixtureBlocks;

namespace {

// Runs the body with the main network selected, the regtest network again afterwards.
template <typename Body>
void OnMainNetwork(Body body)
{
    // Two selections exist side by side, the chain parameters and the base parameters, and both
    // must move together. The loaded chain stays as it is. A failed ASSERT inside the body returns
    // from the lambda alone, so regtest is still selected again afterwards.
    SelectParams("main");
    SelectBaseParams("main");
    body();
    SelectParams("regtest");
    SelectBaseParams("regtest");
}

class MiningInfoTest : public miningrpctest::MiningRpcTest
{
protected:
    // With the default empty argument list the command falls back on its own block count.
    static uint64_t HashPs(const UniValue& params = Args()) { return Call("getnetworkhashps", params).get_int64(); }
};

} // namespace

TEST_F(MiningInfoTest, MiningInformationInItsOrder)
{
    LoadChain();
    // Puts one transaction with a fee of 10000 into the pool, which is what pooledtx counts below.
    AcceptSpend({FixtureCoinbase(6)}, {ToKey(FixtureCoinbaseValue(6) - 10000)});
    // Has to come before getmininginfo: currentblocksize and currentblocktx describe the block
    // template assembled last.
    Call("getblocktemplate");
    const UniValue info = Call("getmininginfo");
    EXPECT_EQ(KeysOf(info),
              (std::vector<std::string>{"blocks", "currentblocksize", "currentblocktx", "pow_algo_id", "pow_algo",
                                        "difficulty", "difficulty_sha256d", "difficulty_scrypt", "difficulty_x11",
                                        "errors", "genproclimit", "networkhashps", "pooledtx", "testnet", "chain",
                                        "generate"}));
    EXPECT_EQ(info["blocks"].get_int(), 150);
    EXPECT_EQ(info["currentblocktx"].get_int(), 1);
    EXPECT_GT(info["currentblocksize"].get_int(), 1000);
    EXPECT_EQ(info["pow_algo_id"].get_int(), 0);
    EXPECT_EQ(info["pow_algo"].get_str(), "sha256d");
    // The latest block of each algorithm: SHA256D at the tip, scrypt at 120, X11 at 110.
    EXPECT_DOUBLE_EQ(info["difficulty"].get_real(), GetDifficultyOfBits(FixtureBlocks()[150].nBits));
    EXPECT_DOUBLE_EQ(info["difficulty_sha256d"].get_real(), GetDifficultyOfBits(FixtureBlocks()[150].nBits));
    EXPECT_DOUBLE_EQ(info["difficulty_scrypt"].get_real(), GetDifficultyOfBits(FixtureBlocks()[120].nBits));
    EXPECT_DOUBLE_EQ(info["difficulty_x11"].get_real(), GetDifficultyOfBits(FixtureBlocks()[110].nBits));
    EXPECT_EQ(info["genproclimit"].get_int(), 1);
    // The field must agree with the separate command called without arguments, so the two share
    // one default.
    EXPECT_EQ(info["networkhashps"].get_int64(), HashPs());
    EXPECT_EQ(info["pooledtx"].get_int(), 1);
    EXPECT_FALSE(info["testnet"].get_bool());
    EXPECT_EQ(info["chain"].get_str(), "regtest");
    EXPECT_FALSE(info["generate"].get_bool());

    // The algorithm is read at each call, so changing the global is enough. A number that matches
    // no algorithm is reported as "unknown" instead of failing.
    miningAlgo = ALGO_SCRYPT;
    EXPECT_EQ(Call("getmininginfo")["pow_algo"].get_str(), "scrypt");
    miningAlgo = 7;
    EXPECT_EQ(Call("getmininginfo")["pow_algo"].get_str(), "unknown");
}

TEST_F(MiningInfoTest, HashRateAveragesPairsOfTheConfiguredAlgorithm)
{
    // Only the genesis block: nothing to average.
    EXPECT_EQ(HashPs(), 0u);
    LoadChain();
    // The last 25 SHA256D blocks all carry the start bits: each pair is worth x, and every step
    // halves what came before.
    const double x = GetDifficultyOfBits(0x1e100000) * 4294967296.0 / 40;
    // The average starts at 0 and each pair makes it (average + x) / 2, so n pairs give x * (1 -
    // 0.5^n). The bits 0x1e100000 are a difficulty of 65535 / 2^28, which makes x 65535 * 16 / 40
    // = 26214; one pair gives half of that, 13107.
    EXPECT_EQ(HashPs(Args({1})), static_cast<uint64_t>(x * 0.5));
    const uint64_t n25 = HashPs();
    EXPECT_NEAR(static_cast<double>(n25), x, 2.0);
    // Zero, negative and larger counts all behave like 25, and a second argument changes nothing.
    // The comparison is exact, so a count that really averaged more or fewer pairs could show up
    // in the last digit.
    for (const UniValue& params : {Args({120}), Args({-1}), Args({25}), Args({0}), Args({101}), Args({25, 7}),
                                   Args({25, -1})}) {
        EXPECT_EQ(HashPs(params), n25) << params.write();
    }
    // Ten pairs fall short of x by 26214 / 1024, about 25.6. That is more than both tolerances
    // together, so the result also stays clearly below the one for 25 pairs.
    const uint64_t n10 = HashPs(Args({10}));
    EXPECT_NEAR(static_cast<double>(n10), x * (1 - std::pow(0.5, 10)), 10.0);
    EXPECT_LT(n10, n25);
}

// Difficulty is the target of 0x1d00ffff divided by the target of the given bits, where the top
// byte is a base-256 exponent and the rest the mantissa. For 0x1b0404cb that is 65535 / 263371 *
// 256^2, about 16307.42; 0x1e0ffff0 is 16 * 256 times the reference target, hence 1 / 4096.
TEST_F(MiningInfoTest, DifficultyOfCompactBits)
{
    const struct {
        uint32_t nBits;
        double dDifficulty;
    } kCases[] = {
        {0x1d00ffff, 1.0},
        {0x1e100000, 0.00024413689970970154},
        {0x1e0ffff0, 0.000244140625},
        {0x1b0404cb, 16307.420938523983},
        {0x1d000000, 0.0},  // no target at all: 0 rather than an infinity JSON cannot carry
    };
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(GetDifficultyOfBits(c.nBits), c.dDifficulty) << c.nBits;

    // Without an entry: the latest block of the algorithm, else the algorithm's limit (zero on
    // this network).
    LoadChain(20);
    // Held for the rest of the test, because the lookups without an entry and Tip() read the
    // active chain.
    LOCK(cs_main);
    EXPECT_EQ(GetDifficulty(nullptr, ALGO_X11), GetDifficultyOfBits(FixtureBlocks()[15].nBits));
    EXPECT_EQ(GetDifficulty(nullptr, ALGO_SCRYPT), GetDifficultyOfBits(FixtureBlocks()[0].nBits));
    // A given entry is used as it is: the tip is block 20, so its parent's bits are those of block
    // 19, although the latest X11 block is at 15.
    EXPECT_EQ(GetDifficulty(Tip()->pprev, ALGO_X11), GetDifficultyOfBits(FixtureBlocks()[19].nBits));
    EXPECT_EQ(GetDifficulty(nullptr, ALGO_AUXPOW), 0.0);
    // A zero limit has to reach the JSON as a plain number, since a division by it would give an
    // infinity.
    EXPECT_EQ(UniValue(GetDifficulty(nullptr, ALGO_AUXPOW)).write(), "0");
}

TEST_F(MiningInfoTest, GenerateMinesOnTheTipAndKeepsTheScript)
{
    LoadChain();
    // No listener offers a payout script yet, which is a different error from a listener that
    // answers with an empty script, checked next.
    EXPECT_EQ(ErrorOf("generate", Args({1})).code, -12);
    EXPECT_EQ(ErrorOf("generate", Args({1})).message, "Error: Keypool ran out, please call keypoolrefill first");
    {
        // Lives in its own block so that it is gone before the listener with a usable script is
        // made.
        miningtest::PayoutListener empty{CScript()};
        EXPECT_EQ(ErrorOf("generate", Args({1})).code, -32603);
        EXPECT_EQ(ErrorOf("generate", Args({1})).message, "No coinbase script available (mining requires a wallet)");
    }
    miningtest::PayoutListener wallet(signer.key.script);
    // Zero blocks is a valid request with an empty answer, not an error.
    EXPECT_EQ(Call("generate", Args({0})).write(), "[]");
    const UniValue hashes = Call("generate", Args({2}));
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(Tip()->nHeight, 152);
    // Hashes come in mining order, so the last one is the tip and the one before it the tip's
    // parent.
    EXPECT_EQ(hashes[1].get_str(), Tip()->GetBlockHash().GetHex());
    EXPECT_EQ(hashes[0].get_str(), Tip()->pprev->GetBlockHash().GetHex());
    // One script kept per block mined; the request for zero blocks kept none.
    EXPECT_EQ(wallet.Kept(), 2);

    // Once the server stops, the search gives up.
    InterruptRPC();
    EXPECT_EQ(ErrorOf("generate", Args({1})).code, -9);
    EXPECT_EQ(ErrorOf("generate", Args({1})).message, "Shutting down");
    EXPECT_EQ(Tip()->nHeight, 152);

    // The interruption is still in force here, yet the answer is the network refusal: that check
    // comes before the search for a block.
    OnMainNetwork([] {
        EXPECT_EQ(ErrorOf("generate", Args({1})).code, -32601);
        EXPECT_EQ(ErrorOf("generate", Args({1})).message, "This method can only be used on regtest");
    });
}

TEST_F(MiningInfoTest, GenerateTakesTheNextAllowedAlgorithmWhileTheStreakRuleRefusesTheConfiguredOne)
{
    // Heights 66 to 71 are six SHA256D blocks within the hour after the scrypt block at 65.
    LoadChain(71);
    miningtest::PayoutListener wallet(signer.key.script);
    // The switch to X11 below means something only if SHA256D is the configured algorithm to begin
    // with.
    ASSERT_EQ(miningAlgo, ALGO_SHA256D);
    // At height 72 SHA256D would be the seventh in a row, so that block takes X11. This ends the
    // streak, and the block at 73 goes back to the configured algorithm.
    ASSERT_EQ(Call("generate", Args({2})).size(), 2u);
    // X11 breaks the streak; SHA256D follows again. Both passed the full block check.
    EXPECT_EQ(Tip()->nHeight, 73);
    EXPECT_EQ(Tip()->pprev->nVersion & BLOCK_VERSION_ALGO, BLOCK_VERSION_X11);
    EXPECT_EQ(Tip()->nVersion & BLOCK_VERSION_ALGO, BLOCK_VERSION_SHA256D);
}

TEST_F(MiningInfoTest, SetGenerateStoresTheOptionsAndRunsTheMiner)
{
    LoadChain(10);
    // Regtest mines on demand, so the switch is refused there and the rest of the test runs with
    // the main network selected.
    EXPECT_EQ(ErrorOf("setgenerate", Args({true})).code, -32601);
    EXPECT_EQ(ErrorOf("setgenerate", Args({true})).message,
              "Use the generate method instead of setgenerate on this network");

    miningtest::PayoutListener wallet(signer.key.script);
    DisconnectPeer();  // the miner then waits for peers
    OnMainNetwork([] {
        // A count of 0 wins over true: the miner is stored as off and no thread starts.
        Call("setgenerate", Args({true, 0}));
        EXPECT_EQ(GetArgString("-gen", ""), "0");
        EXPECT_EQ(GetArgString("-genproclimit", ""), "0");
        EXPECT_FALSE(Call("getgenerate").get_bool());
        EXPECT_EQ(CountRunningMinerThreads(), 0);

        // The call above stored a limit of 0. Without a count setgenerate uses the stored limit,
        // so it must be raised first or the next call would again turn mining off.
        ForceSetArg("-genproclimit", "2");
        Call("setgenerate", Args({true}));
        EXPECT_TRUE(Call("getgenerate").get_bool());
        EXPECT_EQ(GetArgString("-genproclimit", ""), "2");
        EXPECT_EQ(CountRunningMinerThreads(), 2);

        // Stopping returns after the threads have ended, so the count can be checked at once,
        // without polling.
        Call("setgenerate", Args({false}));
        EXPECT_EQ(GetArgString("-gen", ""), "0");
        EXPECT_EQ(CountRunningMinerThreads(), 0);
    });
}

TEST_F(MiningInfoTest, PrioritisationIsRecordedForAnyTxid)
{
    LoadChain(10);
    // uint256S fills the short text up with leading zeros and GetHex writes all 64 digits. The
    // pool holds no such transaction; the deltas are kept for its id all the same.
    const std::string txid = uint256S("abcd").GetHex();
    EXPECT_TRUE(Call("prioritisetransaction", Args({txid, 1.5, 12345})).get_bool());
    double dPriority = 0;
    CAmount nFee = 0;
    // ApplyDeltas adds to the values passed in, so starting both at 0 leaves exactly the recorded
    // deltas.
    mempool.ApplyDeltas(uint256S("abcd"), dPriority, nFee);
    EXPECT_EQ(dPriority, 1.5);
    EXPECT_EQ(nFee, 12345);
    // The pool is a global object; the entry is removed so that it does not linger there.
    mempool.ClearPrioritisation(uint256S("abcd"));

    EXPECT_EQ(ErrorOf("prioritisetransaction", Args({"zz", 0, 0})).code, -1);
    EXPECT_EQ(ErrorOf("prioritisetransaction", Args({"zz", 0, 0})).message,
              "txid must be hexadecimal string (not 'zz')");
}

TEST_F(MiningInfoTest, EstimatesWithoutDataAndTheirTypeCheck)
{
    LoadChain(10);
    EXPECT_EQ(Call("estimatefee", Args({0})).write(), "-1");
    // Both a target of 0 and an ordinary one give -1 while no fee data has been gathered. The
    // smart variants answer with an object that also names a block count, here 0.
    EXPECT_EQ(Call("estimatefee", Args({6})).write(), "-1");
    EXPECT_EQ(Call("estimatepriority", Args({0})).write(), "-1");
    EXPECT_EQ(Call("estimatesmartfee", Args({0})).write(), "{\"feerate\":-1,\"blocks\":0}");
    EXPECT_EQ(Call("estimatesmartpriority", Args({0})).write(), "{\"priority\":-1,\"blocks\":0}");
    for (const char* method : {"estimatefee", "estimatepriority", "estimatesmartfee", "estimatesmartpriority"}) {
        // The text "6" is not converted to a number; the type check refuses it.
        EXPECT_EQ(ErrorOf(method, Args({"6"})).code, -3) << method;
        EXPECT_EQ(ErrorOf(method, Args({"6"})).message, "Expected type number, got string") << method;
    }
}

TEST_F(MiningInfoTest, MockTimeOnTheTestNetworkOnly)
{
    Call("setmocktime", Args({1234567}));
    EXPECT_EQ(GetTime(), 1234567);
    // Zero ends the mocking, so GetTime follows the real clock again.
    Call("setmocktime", Args({0}));
    EXPECT_GT(GetTime(), 1600000000);
    // On regtest the wrong type is what gets refused, with -3; the same call on the main network
    // below gives -1.
    EXPECT_EQ(ErrorOf("setmocktime", Args({"12"})).code, -3);
    OnMainNetwork([] {
        // Refused before the parameter is looked at.
        EXPECT_EQ(ErrorOf("setmocktime", Args({"12"})).code, -1);
        EXPECT_EQ(ErrorOf("setmocktime", Args({"12"})).message, "setmocktime for regression testing (-regtest mode) only");
    });
}

TEST_F(MiningInfoTest, WrongArgumentCountsAnswerWithTheHelpText)
{
    // Four arguments are too many for each command given this list; the other rows pass too few,
    // or one to a command that takes none.
    const UniValue many = Args({1, 2, 3, 4});
    const struct {
        const char* method;
        UniValue params;
    } kCases[] = {
        {"getblocktemplate", many},       {"getmininginfo", Args({1})},     {"getnetworkhashps", many},
        {"prioritisetransaction", Args({"a"})}, {"submitblock", Args()},    {"createauxblock", Args()},
        {"submitauxblock", Args({"a"})},  {"getgenerate", Args({1})},       {"setgenerate", Args()},
        {"generate", Args()},             {"estimatefee", Args()},          {"estimatepriority", many},
        {"estimatesmartfee", Args()},     {"estimatesmartpriority", many},  {"setmocktime", Args()},
    };
    for (const auto& c : kCases) {
        const miningrpctest::RpcError error = ErrorOf(c.method, c.params);
        EXPECT_EQ(error.code, -1) << c.method;
        // Searching backwards from position 0 can match only at the start, so 0 means the message
        // begins with the method name. A command with arguments has a space after its name, one
        // without may have a line break, and the name must end there.
        EXPECT_EQ(error.message.rfind(std::string(c.method) + (error.message[strlen(c.method)] == '\n' ? "\n" : " "), 0),
                  0u)
            << c.method << ": " << error.message;
        // The full help is what the help command shows.
        EXPECT_EQ(tableRPC.help(c.method), error.message) << c.method;
    }
}
