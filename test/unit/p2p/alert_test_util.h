// Helpers of the alert tests: the regression-test network with an alert key made for the test,
// a mock clock, no held alerts, and alerts signed with that key as a peer would send them.
#ifndef ZORVANE_TEST_UNIT_P2P_ALERT_TEST_UTIL_H
#define ZORVANE_TEST_UNIT_P2P_ALERT_TEST_UTIL_H

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "p2p/alert.h"
#include "p2p/alert_store.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_secret.h"
#include "util/base_chain_params.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace p2ptest {

inline constexpr int32_t INT32_MAXIMUM = std::numeric_limits<int32_t>::max();

// Installs a fresh alert key on regtest for the test's duration (the built-in one goes back at the
// end) and the mock time ALERT_TEST_NOW; no alert is held before or after.
class AlertKeyScope
{
public:
    static constexpr int64_t ALERT_TEST_NOW = 1700000000;

    AlertKeyScope()
    {
        SelectParams(CBaseChainParams::REGTEST);
        key.MakeNewKey(false);
        const CPubKey pubkey = key.GetPubKey();
        vchPubKey.assign(pubkey.begin(), pubkey.end());
        builtInKeys = SwapNetworkPublicKeysForTesting(
            CBaseChainParams::REGTEST, {vchPubKey, "", Params(CBaseChainParams::REGTEST).LighthouseKey()});
        SetMockTime(ALERT_TEST_NOW);
        ClearHeldAlertsForTesting();
    }
    ~AlertKeyScope()
    {
        ClearHeldAlertsForTesting();
        SetMockTime(0);
        SwapNetworkPublicKeysForTesting(CBaseChainParams::REGTEST, builtInKeys);
        SelectParams(CBaseChainParams::MAIN);
    }
    AlertKeyScope(const AlertKeyScope&) = delete;
    AlertKeyScope& operator=(const AlertKeyScope&) = delete;

    // An alert for every protocol version and user agent, relayed for 15 minutes and in effect
    // for an hour, with priority 100 and the text "Alert <id>".
    static CUnsignedAlert Body(int32_t nID, int32_t nCancel = 0, std::set<int32_t> setCancel = {})
    {
        CUnsignedAlert body;
        body.nRelayUntil = ALERT_TEST_NOW + 900;
        body.nExpiration = ALERT_TEST_NOW + 3600;
        body.nID = nID;
        body.nCancel = nCancel;
        body.setCancel = std::move(setCancel);
        body.nMinVer = 0;
        body.nMaxVer = INT32_MAXIMUM;
        body.nPriority = 100;
        body.strStatusBar = "Alert " + std::to_string(nID);
        return body;
    }

    // The alert as it comes off the wire: only the signed bytes and the signature are filled.
    CAlert Received(const CUnsignedAlert& body, const CKey& signer) const
    {
        CAlert alert;
        static_cast<CUnsignedAlert&>(alert) = body;
        EXPECT_TRUE(alert.SignAlert(CFerroxSecret(signer).ToString()));
        CDataStream wire(SER_NETWORK, PROTOCOL_VERSION);
        wire << alert;
        CAlert received;
        wire >> received;
        return received;
    }
    CAlert Received(const CUnsignedAlert& body) const { return Received(body, key); }

    CKey key;
    std::vector<unsigned char> vchPubKey;

private:
    CNetworkPublicKeys builtInKeys;
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_ALERT_TEST_UTIL_H
