/*
 * Checks start-up decisions that need no running node: which wallet names are accepted, when a
 * spork key is taken, and how the default masternode layer answers.
 */
#include "node/init.h"
#include "node/masternode_startup_hooks.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "textforms/base58_secret.h"
#include "util/strencodings.h"

#include "util/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Init, TheWalletFileMustLieDirectlyInTheDataDirectory)
{
    // Only a bare file name passes. A slash anywhere refuses it, even a trailing one, and so do
    // "." and "..", which name directories.
    const struct {
        const char* name;
        bool inside;
    } cases[] = {
        {"wallet.dat", true}, {"my wallet", true},     {".hidden", true},      {"w.dat.old", true},
        {"sub/wallet.dat", false}, {"/tmp/wallet.dat", false}, {"../wallet.dat", false}, {"wallet.dat/", false},
        {"..", false},        {".", false},            {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWalletFileInDataDir(c.name), c.inside) << "'" << c.name << "'";
}

TEST(Init, ASporkKeyIsTakenOnlyWhenTheNetworksKeyVerifiesItsSignature)
{
    SelectParams("main");
    CKey key;
    key.MakeNewKey(true);
    const std::string secret = CFerroxSecret(key).ToString();
    const CPubKey pubkey = key.GetPubKey();
    const std::string pubkeyHex = HexEncode(pubkey.begin(), pubkey.end());
    CKey other;
    other.MakeNewKey(false);
    const CPubKey otherPubkey = other.GetPubKey();

    EXPECT_TRUE(SporkKeyMatches(secret, pubkeyHex));
    EXPECT_FALSE(SporkKeyMatches(secret, HexEncode(otherPubkey.begin(), otherPubkey.end())));
    // Text that does not decode is a plain false, not an error to handle.
    EXPECT_FALSE(SporkKeyMatches("not a key", pubkeyHex));
    EXPECT_FALSE(SporkKeyMatches(secret, ""));

    // The default layer checks against the network's own spork key.
    LogCapture log;
    EXPECT_FALSE(MasternodeLayer()->SetSporkPrivKey(secret));
    SelectParams("regtest");
    // Encoded again after the switch, so that an encoding made under "main" cannot be what gets it
    // refused.
    EXPECT_FALSE(MasternodeLayer()->SetSporkPrivKey(CFerroxSecret(key).ToString()));
    EXPECT_EQ(log.Finish(), "");
}

TEST(Init, WithoutAMasternodeLayerNoConfigurationFileIsRead)
{
    std::string strError = "untouched";
    EXPECT_TRUE(MasternodeLayer()->ReadMasternodeConfig(strError));
    // The marker text is still there: success must leave strError alone.
    EXPECT_EQ(strError, "untouched");
}

} // namespace
