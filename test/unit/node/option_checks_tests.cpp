#include "node/option_checks.h"

#include "chain/chain_settings.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "net/connect.h"
#include "node/init_context.h"
#include "node/wallet_hooks.h"
#include "script/standard.h"
#include "util/log.h"
#include "util/scheduler.h"
#include "util/time.h"
#include "wallet/wallet_settings.h"

#include "node/node_test_util.h"
#include "util/log_capture.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The order of the members matters. The saved settings come first, so they are copied before a
// test can change them and put back after the other members are gone. The context is built from
// the thread group and the scheduler, so it has to follow both.
class OptionChecksTest : public ::testing::Test
{
protected:
    // Runs the step on the network with args as the only options.
    bool Run(const std::vector<std::string>& args, const std::string& network = "regtest")
    {
        // The network comes first because defaults depend on it: regtest checks the memory pool
        // and accepts non-standard transactions unless told otherwise. The selection outlasts the
        // test, which is why each run makes its own.
        SelectParams(network);
        ParseArgs(args);
        return AppInitOptionChecks(context);
    }

    SavedSettings saved;
    ShownMessages shown;
    boost::thread_group threadGroup;
    CScheduler scheduler;
    AppInitContext context{threadGroup, scheduler};
};

// One row of the table: options, a label for failures, a getter and the expected result. The
// getter reads a global or a field of the context after the run. Widening to int64_t lets flags,
// fees and unsigned values share one type, and keeps 4294967295 from turning negative.
struct DerivedCase {
    std::vector<std::string> args;
    const char* setting;
    std::function<int64_t(const AppInitContext&)> value;
    int64_t expected;
};

TEST_F(OptionChecksTest, DerivesEverySettingFromItsOption)
{
    using C = const AppInitContext&;
    // Rows for the same setting mark its limits. The thread count for -par is cut at 16, and 1 or
    // a far negative number gives 0 extra threads. A -timeout of 0 or less falls back to 5000.
    // Fees are read in coins and kept in the smallest unit, so 0.0002 becomes 20000. A replacement
    // list must hold the whole word fee, so fee,other turns it on and fees does not. The prune
    // rows pass -txindex=0 because pruning is refused without it.
    const DerivedCase cases[] = {
        {{}, "miningAlgo", [](C) { return miningAlgo; }, 1},
        {{"-algo=SHA256"}, "miningAlgo", [](C) { return miningAlgo; }, 0},
        {{"-algo=sha"}, "miningAlgo", [](C) { return miningAlgo; }, 0},
        {{"-algo=X11"}, "miningAlgo", [](C) { return miningAlgo; }, 2},
        {{"-algo=groestl"}, "miningAlgo", [](C) { return miningAlgo; }, 1},
        {{"-maxconnections=-5"}, "nMaxConnections", [](C c) { return c.nMaxConnections; }, 0},
        {{"-maxconnections=8"}, "nMaxConnections", [](C c) { return c.nMaxConnections; }, 8},
        {{"-debug=net"}, "fDebug", [](C) { return fDebug.load(); }, 1},
        {{"-debug"}, "fDebug", [](C) { return fDebug.load(); }, 1},
        {{"-debug=net", "-debug=0"}, "fDebug", [](C) { return fDebug.load(); }, 0},
        {{"-debug=net", "-nodebug"}, "fDebug", [](C) { return fDebug.load(); }, 0},
        {{}, "check frequency (regtest checks by default)", [](C) { return mempool.GetCheckFrequency(); },
         4294967295},
        {{"-checkmempool=2"}, "check frequency", [](C) { return mempool.GetCheckFrequency(); }, 2147483647},
        {{"-checkmempool=5000000"}, "check frequency", [](C) { return mempool.GetCheckFrequency(); }, 4294},
        {{"-checkmempool=-1"}, "check frequency", [](C) { return mempool.GetCheckFrequency(); }, 0},
        {{}, "fCheckBlockIndex", [](C) { return fCheckBlockIndex; }, 1},
        {{"-checkblockindex=0"}, "fCheckBlockIndex", [](C) { return fCheckBlockIndex; }, 0},
        {{"-checkpoints=0"}, "fCheckpointsEnabled", [](C) { return fCheckpointsEnabled; }, 0},
        {{"-par=1"}, "nScriptCheckThreads", [](C) { return nScriptCheckThreads; }, 0},
        {{"-par=3"}, "nScriptCheckThreads", [](C) { return nScriptCheckThreads; }, 3},
        {{"-par=20"}, "nScriptCheckThreads", [](C) { return nScriptCheckThreads; }, 16},
        {{"-par=-1000"}, "nScriptCheckThreads", [](C) { return nScriptCheckThreads; }, 0},
        {{}, "fServer", [](C) { return fServer; }, 0},
        {{"-server"}, "fServer", [](C) { return fServer; }, 1},
        {{"-prune=945", "-txindex=0"}, "nPruneTarget", [](C) { return nPruneTarget; }, 945LL << 20},
        {{"-prune=945", "-txindex=0"}, "fPruneMode", [](C) { return fPruneMode; }, 1},
        {{"-timeout=0"}, "nConnectTimeoutMs", [](C) { return nConnectTimeoutMs; }, 5000},
        {{"-timeout=-3"}, "nConnectTimeoutMs", [](C) { return nConnectTimeoutMs; }, 5000},
        {{"-timeout=7"}, "nConnectTimeoutMs", [](C) { return nConnectTimeoutMs; }, 7},
        {{"-minrelaytxfee=0.0002"}, "minRelayTxFee", [](C) { return minRelayTxFee.GetFeePerK(); }, 20000},
        {{}, "fRequireStandard (regtest)", [](C) { return fRequireStandard; }, 0},
        {{"-acceptnonstdtxn=0"}, "fRequireStandard", [](C) { return fRequireStandard; }, 1},
        {{"-bytespersigop=30"}, "nBytesPerSigOp", [](C) { return nBytesPerSigOp; }, 30},
        {{"-mintxfee=0.00002"}, "minTxFee", [](C) { return minTxFee.GetFeePerK(); }, 2000},
        {{"-fallbackfee=0.00003"}, "fallbackFee", [](C) { return fallbackFee.GetFeePerK(); }, 3000},
        {{"-paytxfee=0.0001"}, "payTxFee", [](C) { return payTxFee.GetFeePerK(); }, 10000},
        {{"-maxtxfee=1"}, "maxTxFee", [](C) { return maxTxFee; }, 100000000},
        {{"-txconfirmtarget=6"}, "nTxConfirmTarget", [](C) { return nTxConfirmTarget; }, 6},
        {{"-spendzeroconfchange=0"}, "bSpendZeroConfChange", [](C) { return bSpendZeroConfChange; }, 0},
        {{"-sendfreetransactions"}, "fSendFreeTransactions", [](C) { return fSendFreeTransactions; }, 1},
        {{"-permitbaremultisig=0"}, "fIsBareMultisigStd", [](C) { return fIsBareMultisigStd; }, 0},
        {{"-datacarrier=0"}, "fAcceptDatacarrier", [](C) { return fAcceptDatacarrier; }, 0},
        {{"-datacarriersize=40"}, "nMaxDatacarrierBytes", [](C) { return nMaxDatacarrierBytes; }, 40},
        {{"-alerts=0"}, "fAlerts", [](C) { return fAlerts; }, 0},
        {{"-mocktime=123"}, "mock time", [](C) { return GetTime(); }, 123},
        {{}, "nLocalServices", [](C c) { return c.nLocalServices; }, 5},
        {{"-peerbloomfilters=0"}, "nLocalServices", [](C c) { return c.nLocalServices; }, 1},
        {{}, "fEnableReplacement", [](C) { return fEnableReplacement; }, 0},
        {{"-mempoolreplacement=fee,other"}, "fEnableReplacement", [](C) { return fEnableReplacement; }, 1},
        {{"-mempoolreplacement=1"}, "fEnableReplacement", [](C) { return fEnableReplacement; }, 1},
        {{"-mempoolreplacement=fees"}, "fEnableReplacement", [](C) { return fEnableReplacement; }, 0},
        {{"-disablewallet=0"}, "fDisableWallet without a wallet", [](C c) { return c.fDisableWallet; }, 1},
    };
    for (const DerivedCase& c : cases) {
        // Puts the globals back after each row, so a row with no options sees the defaults and not
        // what the row before it set. The context is shared by all rows and is not reset.
        SavedSettings restore;
        std::string args;
        for (const std::string& a : c.args) args += a + " ";
        // A refused row ends the test, since the values left by an unfinished run would say
        // nothing about the option.
        ASSERT_TRUE(Run(c.args)) << args;
        EXPECT_EQ(c.value(context), c.expected) << c.setting << " for " << args;
    }
    // The fixture's recorder listened during the whole table, so this also proves that no row
    // caused a warning.
    EXPECT_TRUE(shown.messages.empty());
}

TEST_F(OptionChecksTest, KeepsTheTextsOfTheWalletFileAndTheAssumedValidBlock)
{
    // The prefix and the leading zeros do not count: 0x00ff and ff are the same hash.
    ASSERT_TRUE(Run({"-wallet=other.dat", "-assumevalid=0x00ff"}));
    EXPECT_EQ(context.strWalletFile, "other.dat");
    EXPECT_EQ(hashAssumeValid, uint256S("ff"));
    // The same context is used again without options, so both texts must be overwritten by
    // defaults instead of keeping the values of the first run.
    ASSERT_TRUE(Run({}, "main"));
    EXPECT_EQ(context.strWalletFile, "wallet.dat");
    EXPECT_EQ(hashAssumeValid, Params("main").GetConsensus().defaultAssumeValid);
    // Main requires standard transactions by default, whereas regtest does not, as the table of
    // derived settings shows.
    EXPECT_TRUE(fRequireStandard);
}

TEST_F(OptionChecksTest, AWalletLayerLetsTheOptionDecide)
{
    // Only the answer of IsAvailable matters here. Without such a layer the wallet stays disabled
    // even with -disablewallet=0, which is the last row of the derived settings.
    struct PresentWallet : CWalletHooks {
        bool IsAvailable() const override { return true; }
    };
    SetWalletHooks(std::make_shared<PresentWallet>());
    ASSERT_TRUE(Run({}));
    EXPECT_FALSE(context.fDisableWallet);
    ASSERT_TRUE(Run({"-disablewallet"}));
    EXPECT_TRUE(context.fDisableWallet);
    // The hooks are process-wide, so they are taken out again; later tests would otherwise find a
    // wallet layer and get another fDisableWallet.
    SetWalletHooks(nullptr);
}

TEST_F(OptionChecksTest, RefusesWithTheFirstFailedCheck)
{
    const struct {
        std::vector<std::string> args;
        const char* network;
        const char* error;
    } cases[] = {
        {{"-prune=1"}, "regtest", "Prune mode is incompatible with -txindex."},
        {{"-prune=1", "-txindex=0", "-rescan"}, "regtest",
         "Rescans are not possible in pruned mode. You will need to use -reindex which will download the whole "
         "blockchain again."},
        {{"-prune=1", "-txindex=0"}, "regtest",
         "Prune configured below the minimum of 945 MiB.  Please use a higher number."},
        {{"-prune=-1", "-txindex=0"}, "regtest", "Prune cannot be configured with a negative value."},
        // No whole number: neither 0 (no pruning) nor the index error that a target would meet.
        {{"-prune"}, "regtest", "Invalid value for -prune: '' is not a whole number of MiB (0 disables pruning)"},
        {{"-prune=abc", "-txindex=0"}, "regtest",
         "Invalid value for -prune: 'abc' is not a whole number of MiB (0 disables pruning)"},
        {{"-prune=945MiB", "-txindex=0"}, "regtest",
         "Invalid value for -prune: '945MiB' is not a whole number of MiB (0 disables pruning)"},
        {{"-prune=0x400"}, "regtest", "Invalid value for -prune: '0x400' is not a whole number of MiB (0 disables "
                                      "pruning)"},
        {{"-socks=0"}, "regtest",
         "Unsupported argument -socks found. Setting SOCKS version isn't possible anymore, only SOCKS5 proxies "
         "are supported."},
        {{"-tor"}, "regtest", "Unsupported argument -tor found, use -onion."},
        {{"-maxmempool=3"}, "regtest", "-maxmempool must be at least 5 MB"},
        {{"-maxmempool=4"}, "regtest", "-maxmempool must be at least 5 MB"},
        {{"-maxmempool=-1", "-limitdescendantsize=0"}, "regtest", "-maxmempool must be at least 0 MB"},
        {{"-maxmempool=10", "-limitdescendantsize=300"}, "regtest", "-maxmempool must be at least 12 MB"},
        {{"-minrelaytxfee=0"}, "regtest", "Invalid amount for -minrelaytxfee=<amount>: '0'"},
        {{"-minrelaytxfee=abc"}, "regtest", "Invalid amount for -minrelaytxfee=<amount>: 'abc'"},
        {{"-acceptnonstdtxn"}, "main", "acceptnonstdtxn is not currently supported for main chain"},
        {{"-mintxfee=0"}, "regtest", "Invalid amount for -mintxfee=<amount>: '0'"},
        {{"-fallbackfee=x"}, "regtest", "Invalid amount for -fallbackfee=<amount>: 'x'"},
        {{"-paytxfee=x"}, "regtest", "Invalid amount for -paytxfee=<amount>: 'x'"},
        {{"-paytxfee=0.00000001"}, "regtest",
         "Invalid amount for -paytxfee=<amount>: '0.00000001' (must be at least 0.00001000 QVX/kB)"},
        {{"-maxtxfee=x"}, "regtest", "Invalid amount for -maxtxfee=<amount>: 'x'"},
        {{"-maxtxfee=0.000001"}, "regtest",
         "Invalid amount for -maxtxfee=<amount>: '0.000001' (must be at least the minrelay fee of 0.00001000 "
         "QVX/kB to prevent stuck transactions)"},
        // The checks run in their order: the relay fee comes before the wallet's fees.
        {{"-mintxfee=0", "-minrelaytxfee=0"}, "regtest", "Invalid amount for -minrelaytxfee=<amount>: '0'"},
    };
    for (const auto& c : cases) {
        SavedSettings restore;
        ShownMessages messages;
        EXPECT_FALSE(Run(c.args, c.network)) << c.error;
        EXPECT_EQ(messages.Errors(), std::vector<std::string>{c.error});
    }
}

TEST_F(OptionChecksTest, WarnsAndGoesOn)
{
    // Old options that merely lost their meaning are ignored with a hint, while -tor and -socks in
    // the table above stop the start. The fee rows lie just above the point where the warning
    // begins.
    const struct {
        std::vector<std::string> args;
        const char* warning;
    } cases[] = {
        {{"-debugnet"}, "Unsupported argument -debugnet ignored, use -debug=net."},
        {{"-benchmark"}, "Unsupported argument -benchmark ignored, use -debug=bench."},
        {{"-whitelistalwaysrelay"},
         "Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay and/or -whitelistforcerelay."},
        {{"-fallbackfee=0.02"},
         "-fallbackfee is set very high! This is the transaction fee you may pay when fee estimates are not "
         "available."},
        {{"-paytxfee=0.02"}, "-paytxfee is set very high! This is the transaction fee you will pay if you send a "
                             "transaction."},
        {{"-maxtxfee=2"}, "-maxtxfee is set very high! Fees this large could be paid on a single transaction."},
    };
    for (const auto& c : cases) {
        SavedSettings restore;
        ShownMessages messages;
        EXPECT_TRUE(Run(c.args)) << c.warning;
        // Exactly one warning is expected, so an option must not set off a second one by the way.
        EXPECT_EQ(messages.Warnings(), std::vector<std::string>{c.warning});
        EXPECT_TRUE(messages.Errors().empty());
    }
    ShownMessages none;
    // The quiet side of the limits: a fee of 0.01 and a maximum of 1 pass without a word, while
    // 0.02 and 2 warn. The old names count only when they are switched on, so -tor=0 is accepted,
    // unlike -socks=0, which is refused for being present at all.
    EXPECT_TRUE(Run({"-tor=0", "-debugnet=0", "-fallbackfee=0.01", "-paytxfee=0.01", "-maxtxfee=1"}));
    EXPECT_TRUE(none.messages.empty());
}

TEST_F(OptionChecksTest, ConnectionsAreCappedBySocketSetsAndDescriptors)
{
    // The ceiling is 1024 less the number of binds, so one bind leaves 1023 and two leave 1022.
    // Negative wishes become 0. INT64_MAX must be limited before it is narrowed to int, since
    // narrowing first would typically make it -1 and the result 0.
    const struct {
        int64_t user;
        int nBind;
        int expected;
    } cases[] = {
        {2000, 1, 1023}, {2000, 2, 1022}, {-5, 1, 0}, {10, 0, 10}, {1023, 1, 1023}, {INT64_MAX, 1, 1023},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaxConnectionsForBinds(c.user, c.nBind), c.expected) << c.user << " " << c.nBind;
    }

    // One -bind and one -whitebind count as two binds, hence the 1022.
    ASSERT_TRUE(Run({"-maxconnections=2000", "-bind=127.0.0.1", "-whitebind=127.0.0.1:1"}));
    // Upper bounds and not exact values, because the number of descriptors the system grants may
    // push the result lower still.
    EXPECT_LE(context.nMaxConnections, 1022);
    EXPECT_LE(context.nMaxConnections, context.nFD - MIN_CORE_FILEDESCRIPTORS);
    // The user's own number is kept beside the reduced one, and the warning names both.
    EXPECT_EQ(context.nUserMaxConnections, 2000);
    // The expected text is built from the result, since the final number depends on the machine.
    EXPECT_EQ(shown.Warnings(), std::vector<std::string>{FormatToString(
                                    "Reducing -maxconnections from 2000 to %d, because of system limitations.",
                                    context.nMaxConnections)});
}

TEST_F(OptionChecksTest, HelpersOfTheDerivedValues)
{
    // Upper and lower case do not matter, but the name is not trimmed: x11 with a trailing space
    // is not recognised. An empty or unrecognised name gives 1, the same as having no option.
    EXPECT_EQ(MiningAlgoFromName("Sha256D"), 0);
    EXPECT_EQ(MiningAlgoFromName("scrypt"), 1);
    EXPECT_EQ(MiningAlgoFromName(""), 1);
    EXPECT_EQ(MiningAlgoFromName("x11 "), 1);
    // The frequency is 4294967295 divided by the option, rounded down: 1000000 gives 4294. Zero is
    // answered without dividing and turns the checks off. Larger options are cut to 1000000, which
    // is why 5000000 also gives 4294 in the table of derived settings.
    EXPECT_EQ(MempoolCheckFrequency(0), 0u);
    EXPECT_EQ(MempoolCheckFrequency(1), 4294967295u);
    EXPECT_EQ(MempoolCheckFrequency(1000000), 4294u);
    // Taken as 32 bits first: 2^32 + 2 is 2.
    EXPECT_EQ(MempoolCheckFrequency((int64_t{1} << 32) + 2), 2147483647u);
}

TEST_F(OptionChecksTest, LogsThePruneTargetAndTheSignatureChecks)
{
    // Opened before both runs, so one text holds the lines of each. The first run names no block
    // and so reports that all signatures are validated; the second names one and reports the
    // assumption.
    LogCapture log;
    ASSERT_TRUE(Run({"-prune=1000", "-txindex=0"}));
    ASSERT_TRUE(Run({"-assumevalid=ab"}));
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Validating signatures for all blocks.\n"), std::string::npos);
    EXPECT_NE(text.find("Prune configured to target 1000MiB on disk for block and undo files.\n"), std::string::npos);
    // The log prints the hash at full length, so the expected text goes through uint256S and
    // GetHex instead of using the two digits given.
    EXPECT_NE(text.find("Assuming ancestors of block " + uint256S("ab").GetHex() + " have valid signatures.\n"),
              std::string::npos);
}

TEST_F(OptionChecksTest, AnEnormousPruneTargetStaysEnormous)
{
    // The option is the largest int64_t, counted in MiB, and its size in bytes does not fit in 64
    // bits. The step must neither refuse it as negative nor end with a small target that would
    // delete blocks. The test asks only for a target above 2^62 and leaves the exact value open.
    ASSERT_TRUE(Run({"-prune=9223372036854775807", "-txindex=0"}));
    EXPECT_TRUE(fPruneMode);
    EXPECT_GT(nPruneTarget, uint64_t{1} << 62);
}

} // namespace
