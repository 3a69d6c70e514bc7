// getwalletinfo: the wallet's balances, key pool, lock state, fee rate and HD chain.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "key/hdchain.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/wallet_seam.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <stdexcept>

namespace {

// Asks the chain for each account index from 0 up to the count and turns the key counters of each
// account found into one array element. A chain with no accounts gives an empty array.
UniValue HDAccountsJson(CHDChain& hdChain)
{
    UniValue accounts(UniValue::VARR);
    const size_t nAccounts = hdChain.CountAccounts();
    for (size_t i = 0; i < nAccounts; ++i) {
        CHDAccount account;
        // An index the chain cannot supply is skipped, not reported as an error. If the count were
        // 3 and index 1 were missing, the array would hold accounts 0 and 2, so a reader must go
        // by "hdaccountindex" and not by the position in the array.
        if (!hdChain.GetAccount(static_cast<uint32_t>(i), account)) continue;
        UniValue entry(UniValue::VOBJ);
        entry.pushKV("hdaccountindex", static_cast<int64_t>(i));
        entry.pushKV("hdexternalkeyindex", static_cast<int64_t>(account.nExternalChainCounter));
        entry.pushKV("hdinternalkeyindex", static_cast<int64_t>(account.nInternalChainCounter));
        accounts.push_back(entry);
    }
    return accounts;
}

} // namespace

// Gathers the state in one pass and fails on any parameter. Some members depend on the wallet: the
// HD ones appear only with an HD chain and "unlocked_until" only with an encrypted wallet, so
// clients must allow for their absence.
UniValue getwalletinfo(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || !params.empty()) {
        throw std::runtime_error(
            "getwalletinfo\n"
            "Returns an object containing various wallet state info.\n"
            "\nResult:\n"
            "{\n"
            "  \"walletversion\": xxxxx,     (numeric) the wallet version\n"
            "  \"balance\": xxxxxxx,         (numeric) the total confirmed balance of the wallet in QVX\n"
            "  \"unconfirmed_balance\": xxx, (numeric) the total unconfirmed balance of the wallet in QVX\n"
            "  \"immature_balance\": xxxxxx, (numeric) the total immature balance of the wallet in QVX\n"
            "  \"txcount\": xxxxxxx,         (numeric) the total number of transactions in the wallet\n"
            "  \"keypoololdest\": xxxxxx,    (numeric) the timestamp (seconds since Unix epoch) of the oldest "
            "pre-generated key in the key pool\n"
            "  \"keypoolsize\": xxxx,        (numeric) how many new keys are pre-generated (only counts external "
            "keys)\n"
            "  \"keypoolsize_hd_internal\": xxxx, (numeric) how many new keys are pre-generated for internal use "
            "(used for change outputs, only appears if the wallet is using this feature, otherwise external keys "
            "are used)\n"
            "  \"keys_left\": xxxx,          (numeric) how many new keys are left since last automatic backup\n"
            "  \"unlocked_until\": ttt,      (numeric) the timestamp in seconds since epoch (midnight Jan 1 1970 "
            "GMT) that the wallet is unlocked for transfers, or 0 if the wallet is locked\n"
            "  \"paytxfee\": x.xxxx,         (numeric) the transaction fee configuration, set in QVX/kB\n"
            "  \"hdchainid\": \"<hash>\",      (string) the ID of the HD chain\n"
            "  \"hdaccountcount\": xxx,      (numeric) how many accounts of the HD chain are in this wallet\n"
            "  \"hdaccounts\":               (array) the accounts of the HD chain\n"
            "    [\n"
            "      {\n"
            "      \"hdaccountindex\": xxx,         (numeric) the index of the account\n"
            "      \"hdexternalkeyindex\": xxxx,    (numeric) current external childkey index\n"
            "      \"hdinternalkeyindex\": xxxx,    (numeric) current internal childkey index\n"
            "      }\n"
            "      ,...\n"
            "    ]\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getwalletinfo", "") + HelpExampleRpc("getwalletinfo", ""));
    }

    // Held until the object is complete, so that balances, counts and HD data describe the same
    // moment.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    CHDChain hdChain;
    // Fills the local hdChain when the wallet has a chain. The result decides on all HD members
    // below, and hdChain is read only when it is true.
    const bool fHD = pwalletMain->GetHDChain(hdChain);

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("walletversion", pwalletMain->GetVersion());
    // ValueFromAmount turns the integer amount into the decimal form used in JSON. The three
    // balances are separate figures and are not added together here.
    obj.pushKV("balance", ValueFromAmount(pwalletMain->GetBalance()));
    obj.pushKV("unconfirmed_balance", ValueFromAmount(pwalletMain->GetUnconfirmedBalance()));
    obj.pushKV("immature_balance", ValueFromAmount(pwalletMain->GetImmatureBalance()));
    // The cast picks one of UniValue's number types explicitly, since size_t differs between
    // platforms.
    obj.pushKV("txcount", static_cast<int64_t>(pwalletMain->mapWallet.size()));
    obj.pushKV("keypoololdest", pwalletMain->GetOldestKeyPoolTime());
    obj.pushKV("keypoolsize", static_cast<int64_t>(pwalletMain->KeypoolCountExternalKeys()));
    // Without an HD chain the member is left out instead of shown as 0, which would suggest an
    // internal pool that had run empty.
    if (fHD) obj.pushKV("keypoolsize_hd_internal", static_cast<int64_t>(pwalletMain->KeypoolCountInternalKeys()));
    obj.pushKV("keys_left", pwalletMain->nKeysLeftSinceAutoBackup);
    // An unencrypted wallet has no unlock time to report. For an encrypted one the member is
    // always present, and load() takes a single reading of the atomic value to pass on.
    if (pwalletMain->IsCrypted()) obj.pushKV("unlocked_until", nWalletUnlockTime.load());
    // The setting is a rate, so it is shown as the fee for 1000 bytes: a rate of 10000 smallest
    // units per kB gives 10000 units, which are then converted to coins.
    obj.pushKV("paytxfee", ValueFromAmount(payTxFee.GetFee(1000)));
    if (fHD) {
        obj.pushKV("hdchainid", hdChain.GetID().GetHex());
        obj.pushKV("hdaccountcount", static_cast<int64_t>(hdChain.CountAccounts()));
        // Reads the same local chain as the count above, so the two members agree about which
        // chain they describe.
        obj.pushKV("hdaccounts", HDAccountsJson(hdChain));
    }
    return obj;
}
