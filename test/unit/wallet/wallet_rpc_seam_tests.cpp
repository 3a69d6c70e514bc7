// What "getinfo" and "validateaddress" show of a wallet installed through its RPC seam.
#include "wallet_db_test_util.h"
#include "wallet_test_util.h"

#include "chainparams/chainparams.h"
#include "key/hdchain.h"
#include "rpc/misc.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/process_settings.h"
#include "wallet/wallet.h"
#include "wallet/wallet_rpc_seam.h"
#include "wallet/wallet_settings.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wallettest;

// Names both the database file made in SetUp and the file the CWallet opens, so the two must
// agree.
const std::string WALLET_FILE = "wallet.dat";

std::vector<std::string> KeysOf(const UniValue& obj) { return obj.getKeys(); }

// Turns the destination into address text first, so the lookup starts from the string a caller
// would send. The false asks for the answer, not the help.
UniValue Validate(const CTxDestination& dest)
{
    UniValue params(UniValue::VARR);
    params.push_back(CFerroxAddress(dest).ToString());
    return validateaddress(params, false);
}

// Owns a wallet and the seam that shows it to the RPC code. getinfo and validateaddress take no
// wallet argument, so what they report of one comes through the seam installed here.
class WalletRPCSeamTest : public WalletDbTest
{
protected:
    void SetUp() override
    {
        WalletDbTest::SetUp();
        SelectParams(CBaseChainParams::REGTEST);
        // The mode holds "c", so the file is created here, before the CWallet below is built on
        // its name.
        CWalletDB create(WALLET_FILE, "cr+");
        wallet = std::make_unique<CWallet>(WALLET_FILE);
        seam = std::make_unique<CWalletRPCSeam>(*wallet);
        SetRPCWalletSeam(seam.get());
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp: the global pointer goes first, then the seam built on
        // the wallet, then the wallet.
        SetRPCWalletSeam(nullptr);
        seam.reset();
        wallet.reset();
        // The seed argument, the fee and the chain parameters are process-wide and would otherwise
        // carry over into the next test.
        WipeArg("-hdseed");
        payTxFee = CFeeRate(0);
        SelectParams(CBaseChainParams::MAIN);
        WalletDbTest::TearDown();
    }

    std::unique_ptr<CWallet> wallet;
    std::unique_ptr<CWalletRPCSeam> seam;
};

TEST_F(WalletRPCSeamTest, InfoShowsTheWalletLinesInTheirPlaces)
{
    {
        LOCK(wallet->cs_wallet);
        wallet->SetMinVersion(FEATURE_LATEST);
        ASSERT_TRUE(wallet->TopUpKeyPool(3));
    }
    // With 100000000 units to a coin, 25000 shows as 0.00025000 below.
    payTxFee = CFeeRate(25000);
    const UniValue info = getinfo(UniValue(UniValue::VARR), false);
    const std::vector<std::string> keys = KeysOf(info);
    ASSERT_GE(keys.size(), 5u);
    // The range covers positions 2, 3 and 4, so the wallet's first lines must follow exactly two
    // others.
    EXPECT_EQ(std::vector<std::string>(keys.begin() + 2, keys.begin() + 5),
              (std::vector<std::string>{"walletversion", "balance", "cloakpay_balance"}));
    // For a missing key std::find stops at the end, so the result equals keys.size(). The
    // unlocked_until check uses this to show that an unencrypted wallet has no such line.
    const auto at = [&](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    EXPECT_EQ(at("keypoololdest") + 1, at("keypoolsize"));
    EXPECT_EQ(at("keypoolsize") + 1, at("paytxfee"));
    EXPECT_EQ(at("testnet") + 1, at("keypoololdest"));
    EXPECT_EQ(at("unlocked_until"), static_cast<long>(keys.size()));
    EXPECT_EQ(info["walletversion"].get_int(), 61000);
    EXPECT_EQ(info["balance"].write(), "0.00000000");
    EXPECT_EQ(info["keypoolsize"].get_int(), 3);
    EXPECT_GT(info["keypoololdest"].get_int64(), 0);
    EXPECT_EQ(info["paytxfee"].write(), "0.00025000");
    EXPECT_EQ(info["cloakpay_balance"].write(), "0.00000000");

    // Lite mode keeps no mixed balance.
    fLiteMode = true;
    // The flag is global, so it is put back before the checks.
    const UniValue lite = getinfo(UniValue(UniValue::VARR), false);
    fLiteMode = false;
    EXPECT_FALSE(lite.exists("cloakpay_balance"));
    EXPECT_TRUE(lite.exists("balance"));
}

TEST_F(WalletRPCSeamTest, AddressesShowOwnershipAccountAndKeyPath)
{
    const CKey foreign = NewKey();
    const CKey watched = NewKey();
    CPubKey own;
    {
        LOCK(wallet->cs_wallet);
        // Made while the wallet has no HD chain, which is why no key path is shown for it, even
        // after a chain exists.
        own = wallet->GenerateNewKey(0, false);
        ASSERT_TRUE(wallet->SetAddressBookEntry(own.GetID(), "savings", "receive"));
        ASSERT_TRUE(wallet->AddWatchOnly(P2PKH(watched)));
        ASSERT_TRUE(wallet->SetAddressBookEntry(watched.GetPubKey().GetID(), "", "send"));
    }
    // An empty account name differs from none: the watched address has an entry named "" and shows
    // the field, while the foreign key and script have no entry and show no field.
    const struct {
        CTxDestination dest;
        bool fMine;
        bool fWatchOnly;
        const char* account; // null: not in the address book
    } cases[] = {
        {own.GetID(), true, false, "savings"},
        {watched.GetPubKey().GetID(), false, true, ""},
        {foreign.GetPubKey().GetID(), false, false, nullptr},
        {CScriptID(P2PKH(foreign)), false, false, nullptr},
    };
    for (const auto& c : cases) {
        const UniValue shown = Validate(c.dest);
        SCOPED_TRACE(shown.write());
        EXPECT_EQ(shown["ismine"].get_bool(), c.fMine);
        EXPECT_EQ(shown["iswatchonly"].get_bool(), c.fWatchOnly);
        if (c.account == nullptr) {
            EXPECT_FALSE(shown.exists("account"));
        } else {
            EXPECT_EQ(shown["account"].get_str(), c.account);
        }
        EXPECT_FALSE(shown.exists("hdkeypath"));
    }
    EXPECT_TRUE(Validate(own.GetID()).exists("pubkey"));

    // A key of the HD chain, external and internal.
    ForceSetArg("-hdseed", "000102030405060708090a0b0c0d0e0f");
    CPubKey external;
    CPubKey internal;
    CHDChain chain;
    {
        LOCK(wallet->cs_wallet);
        wallet->GenerateNewHDChain();
        // This key takes index 0 and is dropped; the next call takes index 1, so the path checked
        // below ends in 0/1. Internal keys count separately, hence 1/0.
        external = wallet->GenerateNewKey(0, false);
        external = wallet->GenerateNewKey(0, false);
        internal = wallet->GenerateNewKey(0, true);
        ASSERT_TRUE(wallet->GetHDChain(chain));
    }
    const UniValue shownExternal = Validate(external.GetID());
    EXPECT_TRUE(shownExternal["ismine"].get_bool());
    EXPECT_EQ(shownExternal["hdkeypath"].get_str(), "m/44'/1'/0'/0/1");
    EXPECT_EQ(shownExternal["hdchainid"].get_str(), chain.GetID().GetHex());
    EXPECT_EQ(Validate(internal.GetID())["hdkeypath"].get_str(), "m/44'/1'/0'/1/0");
    // The key made before the chain has no path.
    EXPECT_FALSE(Validate(own.GetID()).exists("hdkeypath"));
}

} // namespace
