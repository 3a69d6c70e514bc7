// The test network node's seams: listed collaterals read as masternode collaterals only while the
// chain has them unspent, the collateral file's faults, the committed spork key, and both refused
// off regtest.
#include "chainparams/chainparams.h"
#include "masternode/collateral_lookup.h"
#include "masternode/masternode_constants.h"
#include "net/local_address.h"
#include "net/lookup.h"
#include "node/masternode_startup_hooks.h"
#include "script/standard.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/random.h"
#include "wallet/masternode_collateral_test.h"

#include "testnet_collaterals.h"
#include "testnet_seams.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Checks the regtest-only switches that let a small output stand in for a masternode collateral,
// replace the spork key and make loopback addresses routable. The fixture builds a funding
// transaction with two small outputs and puts it into an in-memory chain store. Tests either wrap
// that store directly or set arguments and call InstallTestnetSeams, then look at the results
// through the same global functions the node uses. Those functions rest on process-wide state, so
// the teardown has to put it back after each test.
const CAmount ONE_COIN = 1 * PILTS_PER_COIN;

// Reads one line from the test data directory, without its line ending. A file that cannot be
// opened gives an empty string and no error of its own.
std::string ReadFirstLine(const std::string& strName)
{
    std::ifstream in(std::string(ZORVANE_TEST_DATA_DIR) + "/" + strName);
    std::string strLine;
    std::getline(in, strLine);
    return strLine;
}

class TestnetSeamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectParams(CBaseChainParams::REGTEST);
        CMutableTransaction mtx;
        // A random input gives each test its own transaction hash, so outpoints from one test
        // cannot match those of another.
        mtx.vin.emplace_back(COutPoint(GetRandHash(), 0));
        CKey key;
        key.MakeNewKey(true);
        script = GetScriptForDestination(key.GetPubKey().GetID());
        // Output 0 will be listed and output 1 not. They hold 1 and 2 coins, neither of them the
        // collateral amount, so a collateral reading can only come from the seam.
        mtx.vout.emplace_back(ONE_COIN, script);
        mtx.vout.emplace_back(2 * ONE_COIN, script);
        // Both outputs must be in place before this conversion, because the hash that the
        // outpoints below use depends on them.
        funding = CTransaction(mtx);
        listed = COutPoint(funding.GetHash(), 0);
        unlisted = COutPoint(funding.GetHash(), 1);
        chain = std::make_shared<CStoredCollaterals>();
        // Height 7 and block hash 0b are arbitrary marks that the tests look for, to show that
        // these details pass through the seam unchanged.
        chain->Add(funding, 0, 7, uint256S("0b"));
        chain->Add(funding, 1, 7, uint256S("0b"));
        dir = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("zorvane-seams-%%%%%%%%");
        boost::filesystem::create_directories(dir);
        savedKeys = SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST, {});
        // The swap hands back the keys it replaces, so swapping in empty keys and then returning
        // the old ones is a way to read them. Without this second call every test would run with
        // empty keys.
        SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST, savedKeys);
    }
    // Runs after a failed test too, so a seam left installed cannot change the outcome of the next
    // one.
    void TearDown() override
    {
        SetCollateralLookup(nullptr);
        SetMasternodeCollateralTest(nullptr);
        SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST, savedKeys);
        ForceRemoveArg("-testcollaterals");
        ForceRemoveArg("-testsporkkey");
        ForceRemoveArg("-testloopbackaddresses");
        SetLoopbackCountsAsRoutable(false);
        // Needed for the test that switches to the other networks and might stop there.
        SelectParams(CBaseChainParams::REGTEST);
        boost::filesystem::remove_all(dir);
    }

    // Each call overwrites the same file, so only the latest text is available. The temporary
    // stream closes at the end of its statement, which puts the text on disk before the path is
    // returned.
    std::string WriteFile(const std::string& strText)
    {
        const std::string strPath = (dir / "collaterals.txt").string();
        std::ofstream(strPath) << strText;
        return strPath;
    }

    // Removes the unspent coin but leaves the funding transaction readable, as on a real chain
    // after a spend.
    void Spend(const COutPoint& outpoint) { chain->coins.erase(outpoint); }

    CScript script;
    CTransaction funding;
    COutPoint listed;
    COutPoint unlisted;
    std::shared_ptr<CStoredCollaterals> chain;
    boost::filesystem::path dir;
    CNetworkPublicKeys savedKeys;
};

TEST_F(TestnetSeamsTest, ListedOutpointReadsAsCollateralOnlyWhileUnspent)
{
    // The second listed outpoint does not exist in the store, so being listed is not enough to get
    // a coin.
    const CTestnetCollaterals seam({listed, COutPoint(GetRandHash(), 0)}, chain);
    Coin coin;
    ASSERT_TRUE(seam.GetCoin(listed, coin));
    // Only the amount is replaced: 1 coin reads as the full collateral, while script and height
    // are the chain's own.
    EXPECT_EQ(coin.out.nValue, MASTERNODE_COLLATERAL);
    EXPECT_EQ(coin.out.scriptPubKey, script);
    EXPECT_EQ(coin.nHeight, 7u);
    ASSERT_TRUE(seam.GetCoin(unlisted, coin));
    EXPECT_EQ(coin.out.nValue, 2 * ONE_COIN);
    EXPECT_EQ(seam.GetConfirmations(listed), chain->GetConfirmations(listed));
    EXPECT_TRUE(seam.IsTestCollateral(listed));
    EXPECT_FALSE(seam.IsTestCollateral(unlisted));

    CTransaction tx;
    uint256 hashBlock;
    ASSERT_TRUE(seam.GetFundingTransaction(funding.GetHash(), tx, hashBlock));
    // The transaction still reports its original hash although the amount of output 0 was changed,
    // so callers can go on matching it by outpoint.
    EXPECT_EQ(tx.GetHash(), funding.GetHash());
    EXPECT_EQ(hashBlock, uint256S("0b"));
    EXPECT_EQ(tx.vout[0].nValue, MASTERNODE_COLLATERAL);
    EXPECT_EQ(tx.vout[1].nValue, 2 * ONE_COIN);

    Spend(listed);
    EXPECT_FALSE(seam.GetCoin(listed, coin));
    EXPECT_FALSE(seam.IsTestCollateral(listed));
    ASSERT_TRUE(seam.GetFundingTransaction(funding.GetHash(), tx, hashBlock));
    // Once spent, the listed output shows its real 1 coin again. The replacement follows the
    // chain's state at each call and is not fixed when the seam is made.
    EXPECT_EQ(tx.vout[0].nValue, ONE_COIN);
    // Listed but never on the chain: nothing to read.
    EXPECT_FALSE(seam.GetCoin(COutPoint(GetRandHash(), 0), coin));
}

TEST_F(TestnetSeamsTest, InstalledOverTheChainsLookupAndTheWalletsSearch)
{
    // The chain's lookup has to be set before the install, because the seam is laid over whatever
    // lookup is in place at that moment.
    SetCollateralLookup(chain);
    // The text also covers what the reader must skip: a comment line, an empty line and spaces
    // around an entry.
    ForceSetArg("-testcollaterals", WriteFile("# the test's collaterals\n\n  " + listed.hash.GetHex() + ":0  \n"));
    std::string strError;
    ASSERT_TRUE(InstallTestnetSeams(strError)) << strError;

    Coin coin;
    ASSERT_TRUE(GetCollateralLookup()->GetCoin(listed, coin));
    EXPECT_EQ(coin.out.nValue, MASTERNODE_COLLATERAL);
    // The wallet's check now accepts the listed output at 1 coin. The unlisted one is refused at 2
    // coins but still accepted at the real amount, so the seam adds to the normal rule and does
    // not replace it.
    EXPECT_TRUE(IsMasternodeCollateralOutput(listed, funding.vout[0]));
    EXPECT_FALSE(IsMasternodeCollateralOutput(unlisted, funding.vout[1]));
    EXPECT_TRUE(IsMasternodeCollateralOutput(unlisted, CTxOut(MASTERNODE_COLLATERAL, script)));
    Spend(listed);
    EXPECT_FALSE(IsMasternodeCollateralOutput(listed, funding.vout[0]));
    // Without -testsporkkey regtest keeps its keys.
    EXPECT_EQ(Params().SporkPubKey(), savedKeys.strSporkPubKey);
}

// Nothing is installed here, so the fixture's name for the outpoint has no effect and the amount
// alone decides.
TEST_F(TestnetSeamsTest, DefaultWalletSearchTakesTheRealValueOnly)
{
    EXPECT_FALSE(IsMasternodeCollateralOutput(listed, funding.vout[0]));
    EXPECT_TRUE(IsMasternodeCollateralOutput(listed, CTxOut(MASTERNODE_COLLATERAL, script)));
}

TEST_F(TestnetSeamsTest, MalformedCollateralFilesAreRefusedByLine)
{
    const std::string strTxid = listed.hash.GetHex();
    const struct {
        std::string strText;
        std::string strLine;
    } cases[] = {
        {strTxid + "\n", "line 1"},
        {strTxid + ":0\nabc:0\n", "line 2"},
        {"\n" + strTxid + ":-1\n", "line 2"},
        {strTxid + ":x\n", "line 1"},
        {strTxid + ":\n", "line 1"},
        {strTxid + ":4294967296\n", "line 1"},
        {strTxid + ":0:1\n", "line 1"},
        {strTxid.substr(1) + "g:0\n", "line 1"},
    };
    for (const auto& c : cases) {
        // Starts with an entry so that the check for an empty set means something: a failed read
        // must clear what was there and keep no valid lines from before the error.
        std::set<COutPoint> outpoints{listed};
        std::string strError;
        EXPECT_FALSE(ReadCollateralList(WriteFile(c.strText), outpoints, strError)) << c.strText;
        EXPECT_NE(strError.find(c.strLine + ":"), std::string::npos) << strError;
        EXPECT_NE(strError.find("is not <txid>:<n>"), std::string::npos) << strError;
        EXPECT_TRUE(outpoints.empty());
    }

    std::set<COutPoint> outpoints;
    std::string strError;
    EXPECT_TRUE(ReadCollateralList(WriteFile(strTxid + ":4294967295\n"), outpoints, strError)) << strError;
    // The largest 32-bit index is still accepted, which fixes the limit from the other side.
    EXPECT_EQ(outpoints, (std::set<COutPoint>{COutPoint(listed.hash, 4294967295u)}));

    ForceSetArg("-testcollaterals", (dir / "missing.txt").string());
    EXPECT_FALSE(InstallTestnetSeams(strError));
    EXPECT_EQ(strError, "cannot read the -testcollaterals file " + (dir / "missing.txt").string());
    ForceSetArg("-testcollaterals", "");
    EXPECT_FALSE(InstallTestnetSeams(strError));
    EXPECT_EQ(strError, "-testcollaterals needs a file: -testcollaterals=<file>");
    // A failed install must leave no half-made state: the lookup is the same object as before and
    // the wallet still refuses the small output.
    const auto before = GetCollateralLookup();
    ForceSetArg("-testcollaterals", WriteFile("nonsense\n"));
    EXPECT_FALSE(InstallTestnetSeams(strError));
    EXPECT_EQ(GetCollateralLookup(), before);
    EXPECT_FALSE(IsMasternodeCollateralOutput(listed, funding.vout[0]));
}

TEST_F(TestnetSeamsTest, CommittedSporkKeySignsForRegtestOnceInstalled)
{
    // The public key in the data file and the constant in the code must be changed together, and
    // the secret must belong to both.
    EXPECT_EQ(ReadFirstLine("spork_regtest_pubkey.hex"), TEST_SPORK_PUBKEY);
    const std::string strSecret = ReadFirstLine("spork_regtest_key.wif");
    EXPECT_TRUE(SporkKeyMatches(strSecret, TEST_SPORK_PUBKEY));
    // Shows that regtest starts with a different key; otherwise the match after the install would
    // prove nothing.
    EXPECT_FALSE(SporkKeyMatches(strSecret, Params().SporkPubKey()));

    ForceSetArg("-testsporkkey", "1");
    std::string strError;
    ASSERT_TRUE(InstallTestnetSeams(strError)) << strError;
    EXPECT_EQ(Params().SporkPubKey(), TEST_SPORK_PUBKEY);
    // Only the spork key is swapped. The alert and lighthouse keys must come through the install
    // as they were.
    EXPECT_EQ(Params().AlertKey(), savedKeys.vAlertPubKey);
    EXPECT_EQ(Params().LighthouseKey(), savedKeys.vLighthousePubKey);
    EXPECT_TRUE(SporkKeyMatches(strSecret, Params().SporkPubKey()));
}

TEST_F(TestnetSeamsTest, LoopbackCountsAsRoutableOnlyOnceInstalled)
{
    const CNetEndpoint loopback = ParseNumericEndpoint("127.0.0.1", 1);
    std::string strError;
    // An install without options succeeds and changes nothing. The second install reads the
    // arguments again, so the option takes effect then and not when it is set.
    ASSERT_TRUE(InstallTestnetSeams(strError)) << strError;
    EXPECT_FALSE(IsRoutableOrTestLoopback(loopback));
    ForceSetArg("-testloopbackaddresses", "1");
    ASSERT_TRUE(InstallTestnetSeams(strError)) << strError;
    EXPECT_TRUE(IsRoutableOrTestLoopback(loopback));
}

TEST_F(TestnetSeamsTest, TheSeamsAreRefusedOffRegtest)
{
    // A well-formed file, so the refusal can only be due to the network and not to the file's
    // contents.
    const std::string strFile = WriteFile(listed.hash.GetHex() + ":0\n");
    for (const std::string& strNetwork : {CBaseChainParams::MAIN, CBaseChainParams::TESTNET}) {
        SelectParams(strNetwork);
        const std::string strSporkKey = Params().SporkPubKey();
        // One option at a time, removed again at the end of each round, so that the error has to
        // name the option being tried.
        for (const char* pszOption : {"-testcollaterals", "-testsporkkey", "-testloopbackaddresses"}) {
            ForceSetArg(pszOption, std::string(pszOption) == "-testcollaterals" ? strFile : "1");
            std::string strError;
            EXPECT_FALSE(InstallTestnetSeams(strError));
            EXPECT_EQ(strError,
                      std::string(pszOption) + " is only for -regtest, not for the " + strNetwork + " network");
            ForceRemoveArg(pszOption);
        }
        EXPECT_EQ(Params().SporkPubKey(), strSporkKey);
        EXPECT_FALSE(IsMasternodeCollateralOutput(listed, funding.vout[0]));
        EXPECT_FALSE(IsRoutableOrTestLoopback(ParseNumericEndpoint("127.0.0.1", 1)));
    }
    // Back on regtest the original key must still be there: a refused install may not have altered
    // another network's keys either.
    SelectParams(CBaseChainParams::REGTEST);
    EXPECT_EQ(Params().SporkPubKey(), savedKeys.strSporkPubKey);
}

} // namespace
