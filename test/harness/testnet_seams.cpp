/*
 * Checks the test options, then swaps in what they ask for: a collateral lookup over the current
 * one, a spork key, a loopback rule. The checks that can fail, the network and the collateral
 * file, all come before the first install, so a refusal leaves the node unchanged.
 */
#include "testnet_seams.h"

#include "chainparams/chainparams.h"
#include "masternode/masternode_constants.h"
#include "net/local_address.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "wallet/masternode_collateral_test.h"

#include "testnet_collaterals.h"

#include <boost/filesystem.hpp>

#include <memory>
#include <set>

const char* const TEST_SPORK_PUBKEY = ZORVANE_TEST_SPORK_PUBKEY;

namespace {

std::string CollateralFilePath(const std::string& strOption)
{
    const boost::filesystem::path path(strOption);
    return (path.is_absolute() ? path : GetDataDirectory() / path).string();
}

void InstallCollaterals(std::set<COutPoint> outpoints)
{
    // The current lookup is fetched and wrapped before the new one replaces it, so chain reads
    // still reach it.
    const auto collaterals = std::make_shared<const CTestnetCollaterals>(std::move(outpoints), GetCollateralLookup());
    SetCollateralLookup(collaterals);
    // The callback shares ownership of the lookup, keeping it alive even if another is set later.
    // An output whose real value already matches passes without a coin lookup.
    SetMasternodeCollateralTest([collaterals](const COutPoint& outpoint, const CTxOut& out) {
        return out.nValue == MASTERNODE_COLLATERAL || collaterals->IsTestCollateral(outpoint);
    });
}

void InstallTestSporkKey()
{
    const CChainParams& regtest = Params(CBaseChainParams::REGTEST);
    // The swap takes all three keys, so the alert and lighthouse keys are passed back as they
    // were.
    SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST,
                                    {regtest.AlertKey(), TEST_SPORK_PUBKEY, regtest.LighthouseKey()});
}

} // namespace

bool InstallTestnetSeams(std::string& strError)
{
    const bool fCollaterals = IsArgSet("-testcollaterals");
    const bool fSporkKey = GetArgBool("-testsporkkey", false);
    const bool fLoopback = GetArgBool("-testloopbackaddresses", false);
    const std::string strNetwork = Params().NetworkIDString();
    if ((fCollaterals || fSporkKey || fLoopback) && strNetwork != CBaseChainParams::REGTEST) {
        // Names just one option, in this order: with the spork key and loopback options both
        // given, the message is about -testsporkkey.
        const char* pszOption = fCollaterals ? "-testcollaterals" : fSporkKey ? "-testsporkkey" : "-testloopbackaddresses";
        strError = std::string(pszOption) + " is only for -regtest, not for the " + strNetwork + " network";
        return false;
    }
    std::set<COutPoint> outpoints;
    if (fCollaterals) {
        const std::string strFile = GetArgString("-testcollaterals", "");
        // Needed because IsArgSet looks at whether the option was given, not at whether it names a
        // file.
        if (strFile.empty()) {
            strError = "-testcollaterals needs a file: -testcollaterals=<file>";
            return false;
        }
        if (!ReadCollateralList(CollateralFilePath(strFile), outpoints, strError)) return false;
    }
    if (fCollaterals) InstallCollaterals(std::move(outpoints));
    if (fSporkKey) InstallTestSporkKey();
    if (fLoopback) SetLoopbackCountsAsRoutable(true);
    return true;
}
