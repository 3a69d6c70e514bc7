// The commands that report what the wallet holds and received: getbalance,
// getunconfirmedbalance, getreceivedbyaddress, getreceivedbyaccount, listreceivedbyaddress,
// listreceivedbyaccount and listaccounts. They only read the wallet.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "chain/tx_finality.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "textforms/base58_address.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <climits>
#include <list>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A transaction the received-amount commands look at: not a coinbase, final for the next block.
bool CountsAsReceipt(const CWalletTx& wtx) { return !wtx.IsCoinBase() && CheckFinalTx(wtx); }

// The smallest confirmation count of a tally before anything was counted; shown as 0.
constexpr int NO_CONFIRMATIONS = INT_MAX;

// Running totals for one address, or for one account when addresses are merged. The starting
// values are neutral: adding an untouched tally to another changes neither its amount nor its
// confirmations.
struct CReceivedTally {
    CAmount nAmount = 0;
    // Lowered with std::min only, hence the start at the largest int: the first depth counted
    // always replaces it, even a depth of 0.
    int nConf = NO_CONFIRMATIONS;
    // One id for each output counted, so a transaction with two outputs to the same address
    // appears twice.
    std::vector<uint256> txids;
    bool fIsWatchonly = false;
};

// Keeps the marker out of replies; without this an address that received nothing would show
// 2147483647 confirmations. A real depth passes through unchanged.
int ShownConfirmations(int nConf) { return nConf == NO_CONFIRMATIONS ? 0 : nConf; }

// The received amounts by address (fByAccounts false) or account. Requires cs_main and cs_wallet.
UniValue TallyReceived(const CWallet& wallet, const UniValue& params, bool fByAccounts)
{
    // Both callers share the parameter order minconf, addlockconf, includeempty, includeWatchonly,
    // so the indexes here must match the text in ListReceivedArguments.
    const int nMinDepth = OptionalInt(params, 0, 1);
    const bool fAddLockConf = OptionalBool(params, 1);
    const bool fIncludeEmpty = OptionalBool(params, 2);
    const isminefilter filter = WatchOnlyFilter(params, 3);

    // First pass: add up outputs by address. The address book is consulted only in the second
    // pass, so this map may also hold own addresses that have no label; those never reach the
    // reply.
    std::map<CFerroxAddress, CReceivedTally> mapTally;
    for (const auto& item : wallet.mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!CountsAsReceipt(wtx)) continue;
        const int nDepth = wtx.GetDepthInMainChain(fAddLockConf);
        // With the default minimum of 1, this leaves out unconfirmed transactions at depth 0 as
        // well as those with a negative depth.
        if (nDepth < nMinDepth) continue;
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination address;
            // Some scripts name no destination, an OP_RETURN output for one, and so cannot be
            // credited to an address.
            if (!ExtractDestination(txout.scriptPubKey, address)) continue;
            const isminetype mine = IsMineDestination(wallet, address);
            // The ownership value and the filter are bit sets, so one common bit is enough.
            // Whether watch-only outputs count depends on the filter built from the fourth
            // parameter.
            if ((mine & filter) == 0) continue;
            // The entry is created only after every test above has passed. The second pass depends
            // on this, because it takes a missing entry to mean that nothing was received.
            CReceivedTally& tally = mapTally[CFerroxAddress(address)];
            tally.nAmount += txout.nValue;
            // Keeps the depth of the most recent payment. With payments at depths 12 and 3, the
            // value goes from INT_MAX to 12 and then to 3.
            tally.nConf = std::min(tally.nConf, nDepth);
            tally.txids.push_back(wtx.GetHash());
            if ((mine & OWN_WATCH) != 0) tally.fIsWatchonly = true;
        }
    }

    UniValue ret(UniValue::VARR);
    std::map<std::string, CReceivedTally> mapAccountTally;
    // Second pass: the address book decides which rows exist and supplies the account names, and
    // the tallies only fill in the numbers.
    for (const auto& item : wallet.mapAddressBook) {
        const CFerroxAddress address(item.first);
        const std::string& strAccount = item.second.strLabel;
        const auto it = mapTally.find(address);
        if (it == mapTally.end() && !fIncludeEmpty) continue;
        // The address book also holds addresses of other people. They have no tally, but with
        // includeempty set they would pass the test above and be listed as empty addresses of this
        // wallet.
        if ((IsMineDestination(wallet, item.first) & filter) == 0) continue;
        const CReceivedTally empty;
        const CReceivedTally& tally = it != mapTally.end() ? it->second : empty;
        if (fByAccounts) {
            // Indexing creates the account even when the tally is empty, which is how includeempty
            // makes an account without payments appear with amount 0.
            CReceivedTally& accountTally = mapAccountTally[strAccount];
            accountTally.nAmount += tally.nAmount;
            // An address without payments still holds NO_CONFIRMATIONS and cannot lower the
            // minimum: min(4, INT_MAX) stays 4. This is why the marker is turned into 0 only when
            // the row is built; a 0 here would win over the 4.
            accountTally.nConf = std::min(accountTally.nConf, tally.nConf);
            if (tally.fIsWatchonly) accountTally.fIsWatchonly = true;
            // In account mode no row is built here, since later address-book entries may still add
            // to the same account.
            continue;
        }
        UniValue obj(UniValue::VOBJ);
        // The key is left out when false, so callers must test for its presence.
        if (tally.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("address", address.ToString());
        obj.pushKV("account", strAccount);
        obj.pushKV("amount", ValueFromAmount(tally.nAmount));
        obj.pushKV("confirmations", ShownConfirmations(tally.nConf));
        // The same string as "account", sent under both names.
        obj.pushKV("label", strAccount);
        UniValue transactions(UniValue::VARR);
        for (const uint256& txid : tally.txids) transactions.push_back(txid.GetHex());
        obj.pushKV("txids", transactions);
        ret.push_back(obj);
    }

    // The map is empty in address mode, so this loop adds rows in account mode only. Rows come out
    // sorted by account name, the order of the std::map.
    for (const auto& item : mapAccountTally) {
        UniValue obj(UniValue::VOBJ);
        if (item.second.fIsWatchonly) obj.pushKV("involvesWatchonly", true);
        obj.pushKV("account", item.first);
        obj.pushKV("amount", ValueFromAmount(item.second.nAmount));
        obj.pushKV("confirmations", ShownConfirmations(item.second.nConf));
        ret.push_back(obj);
    }
    return ret;
}

// The arguments shared by the two listreceivedby commands.
std::string ListReceivedArguments()
{
    return "\nArguments:\n"
           "1. minconf       (numeric, optional, default=1) The minimum number of confirmations before payments are "
           "included.\n"
           "2. addlockconf   (bool, optional, default=false) " +
           AddLockConfHelp() +
           "\n"
           "3. includeempty  (bool, optional, default=false) Whether to include addresses (accounts) that haven't "
           "received any payments.\n"
           "4. includeWatchonly (bool, optional, default=false) Whether to include watchonly addresses (see "
           "'importaddress').\n";
}

} // namespace

// There are three ways to a balance: no parameter asks the wallet for its own figure, "*" adds up
// every transaction here, and any other name goes to AccountBalance. The first applies no minimum
// depth or watch-only filter from this function, so its result can differ from that of "*".
UniValue getbalance(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4) {
        throw std::runtime_error(
            "getbalance ( \"account\" minconf addlockconf includeWatchonly )\n"
            "\nIf account is not specified, returns the server's total available balance.\n"
            "If account is specified (DEPRECATED), returns the balance in the account.\n"
            "Note that the account \"\" is not the same as leaving the parameter out.\n"
            "The server total may be different to the balance in the default \"\" account.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, optional) DEPRECATED. The selected account, or \"*\" for entire wallet. "
            "It may be the default account using \"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "3. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "4. includeWatchonly (bool, optional, default=false) Also include balance in watchonly addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in QVX received for this account.\n"
            "\nExamples:\n"
            "\nThe total amount in the wallet\n" +
            HelpExampleCli("getbalance", "") + "\nThe total amount in the wallet at least 5 blocks confirmed\n" +
            HelpExampleCli("getbalance", "\"*\" 6") + "\nAs a json rpc call\n" +
            HelpExampleRpc("getbalance", "\"*\", 6"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Has to return before params[0] is read below, as there is no such element in this case.
    if (params.size() == 0) return ValueFromAmount(pwalletMain->GetBalance());

    const int nMinDepth = OptionalInt(params, 1, 1);
    const bool fAddLockConf = OptionalBool(params, 2);
    const isminefilter filter = WatchOnlyFilter(params, 3);
    // Checked before the parameter is treated as an account name, since "*" stands for the whole
    // wallet here. get_str throws when the parameter is not a string.
    if (params[0].get_str() == "*") {
        // Received minus sent and fees over all accounts; accounting entries cancel out.
        CAmount nBalance = 0;
        for (const auto& item : pwalletMain->mapWallet) {
            const CWalletTx& wtx = item.second;
            // Leaves out transactions that are not final, generated coins that have not matured,
            // and transactions with a negative depth. The depth is asked with true whatever
            // addlockconf says; the caller's flag matters only for the minimum below.
            if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || wtx.GetDepthInMainChain(true) < 0) continue;
            std::list<COutputAmountEntry> listReceived;
            std::list<COutputAmountEntry> listSent;
            CAmount nFee = 0;
            std::string strSentAccount;
            // Splits the transaction into what came in, what went out and the fee, under the given
            // filter. The account name it also fills in is not needed for a sum over all accounts.
            wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
            // The minimum depth limits incoming amounts only; spending counts at once, so coins
            // already sent are not reported as available. With minconf 6, a receipt of 10 at depth
            // 8, a receipt of 5 at depth 2, and a payment of 4 with fee 0.1 at depth 1, the result
            // is 10 - 4 - 0.1 = 5.9.
            if (wtx.GetDepthInMainChain(fAddLockConf) >= nMinDepth) {
                for (const COutputAmountEntry& r : listReceived) nBalance += r.amount;
            }
            for (const COutputAmountEntry& s : listSent) nBalance -= s.amount;
            nBalance -= nFee;
        }
        return ValueFromAmount(nBalance);
    }
    const std::string strAccount = ParseAccountName(params[0]);
    // Takes the same depth, filter and lock flag as the sum above, but restricted to one account.
    return ValueFromAmount(AccountBalance(*pwalletMain, strAccount, nMinDepth, filter, fAddLockConf));
}

UniValue getunconfirmedbalance(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 0) {
        throw std::runtime_error("getunconfirmedbalance\n"
                                 "Returns the server's total unconfirmed balance\n"
                                 "\nResult:\n"
                                 "amount    (numeric) The unconfirmed balance in QVX\n"
                                 "\nExamples:\n" +
                                 HelpExampleCli("getunconfirmedbalance", "") +
                                 HelpExampleRpc("getunconfirmedbalance", ""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // The wallet computes this figure itself; no depth or filter can be chosen, which is why the
    // command accepts no parameters.
    return ValueFromAmount(pwalletMain->GetUnconfirmedBalance());
}

UniValue getreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 3) {
        throw std::runtime_error(
            "getreceivedbyaddress \"zorvaneaddress\" ( minconf addlockconf )\n"
            "\nReturns the total amount received by the given zorvaneaddress in transactions with specified minimum "
            "number of confirmations.\n"
            "\nArguments:\n"
            "1. \"zorvaneaddress\"  (string, required) The Zorvane address for transactions.\n"
            "2. minconf             (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "3. addlockconf         (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "\nResult:\n"
            "amount   (numeric) The total amount in QVX received at this address.\n"
            "\nExamples:\n"
            "\nThe amount from transactions with at least 1 confirmation\n" +
            HelpExampleCli("getreceivedbyaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\"") +
            "\nThe amount including unconfirmed transactions, zero confirmations\n" +
            HelpExampleCli("getreceivedbyaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 0") +
            "\nThe amount with at least 6 confirmations, very safe\n" +
            HelpExampleCli("getreceivedbyaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\" 6") +
            "\nAs a json rpc call\n" +
            HelpExampleRpc("getreceivedbyaddress", "\"DSV8mUy8M89Q351xfWostLYayf9EJSP8cV\", 6"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const CFerroxAddress address = ParseZorvaneAddress(params[0]);
    // Outputs are matched by comparing whole scripts with this one, so an output that pays the
    // same key through another form of script is not counted.
    const CScript scriptPubKey = GetScriptForDestination(address.Get());
    // An address that is not in the wallet gives 0 rather than an error. A watch-only address
    // passes, since only OWN_NONE is turned away.
    if (IsMine(*pwalletMain, scriptPubKey) == OWN_NONE) return ValueFromAmount(0);

    const int nMinDepth = OptionalInt(params, 1, 1);
    const bool fAddLockConf = OptionalBool(params, 2);
    CAmount nAmount = 0;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        // Mined coins are left out, so an address that received only coinbase outputs reports 0
        // here even though they may count towards the balance.
        if (!CountsAsReceipt(wtx)) continue;
        for (const CTxOut& txout : wtx.vout) {
            // The script is compared first, so the depth is worked out only for transactions that
            // pay this address. Each matching output counts, so two outputs of one transaction are
            // both added.
            if (txout.scriptPubKey == scriptPubKey && wtx.GetDepthInMainChain(fAddLockConf) >= nMinDepth) {
                nAmount += txout.nValue;
            }
        }
    }
    return ValueFromAmount(nAmount);
}

UniValue getreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 3) {
        throw std::runtime_error(
            "getreceivedbyaccount \"account\" ( minconf addlockconf )\n"
            "\nDEPRECATED. Returns the total amount received by addresses with <account> in transactions with "
            "specified minimum number of confirmations.\n"
            "\nArguments:\n"
            "1. \"account\"      (string, required) The selected account, may be the default account using \"\".\n"
            "2. minconf          (numeric, optional, default=1) Only include transactions confirmed at least this "
            "many times.\n"
            "3. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "\nResult:\n"
            "amount              (numeric) The total amount in QVX received for this account.\n"
            "\nExamples:\n"
            "\nAmount received by the default account with at least 1 confirmation\n" +
            HelpExampleCli("getreceivedbyaccount", "\"\"") +
            "\nAmount received at the tabby account including unconfirmed amounts with zero confirmations\n" +
            HelpExampleCli("getreceivedbyaccount", "\"tabby\" 0") +
            "\nThe amount with at least 6 confirmations, very safe\n" +
            HelpExampleCli("getreceivedbyaccount", "\"tabby\" 6") + "\nAs a json rpc call\n" +
            HelpExampleRpc("getreceivedbyaccount", "\"tabby\", 6"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const int nMinDepth = OptionalInt(params, 1, 1);
    const bool fAddLockConf = OptionalBool(params, 2);
    const std::string strAccount = ParseAccountName(params[0]);
    // Collected once before the scan, so that each output needs only a set lookup. A name without
    // addresses gives an empty set, and the result is then 0, not an error.
    const std::set<CTxDestination> setAddress = pwalletMain->GetAccountAddresses(strAccount);

    CAmount nAmount = 0;
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!CountsAsReceipt(wtx)) continue;
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination address;
            // The order matters: ExtractDestination fills address, which the next two tests read,
            // and && stops before them when the script names no destination. The depth comes last,
            // so it is asked only for outputs that belong to the account.
            if (ExtractDestination(txout.scriptPubKey, address) &&
                IsMineDestination(*pwalletMain, address) != OWN_NONE && setAddress.count(address) != 0 &&
                wtx.GetDepthInMainChain(fAddLockConf) >= nMinDepth) {
                nAmount += txout.nValue;
            }
        }
    }
    return ValueFromAmount(nAmount);
}

UniValue listreceivedbyaddress(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4) {
        throw std::runtime_error(
            "listreceivedbyaddress ( minconf addlockconf includeempty includeWatchonly)\n"
            "\nList balances by receiving address.\n" +
            ListReceivedArguments() +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,        (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"address\" : \"receivingaddress\",  (string) The receiving address\n"
            "    \"account\" : \"accountname\",       (string) DEPRECATED. The account of the receiving address. The "
            "default account is \"\".\n"
            "    \"amount\" : x.xxx,                  (numeric) The total amount in QVX received by the address\n"
            "    \"confirmations\" : n                (numeric) The number of confirmations of the most recent "
            "transaction included\n"
            "    \"label\" : \"label\",               (string) A comment for the address/transaction, if any\n"
            "    \"txids\" : [ \"txid\", ... ]        (array) The ids of the transactions received with the address\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("listreceivedbyaddress", "") + HelpExampleCli("listreceivedbyaddress", "6 false true") +
            HelpExampleRpc("listreceivedbyaddress", "6, false, true, true"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // False keeps one row for each address, with its transaction ids.
    return TallyReceived(*pwalletMain, params, false);
}

UniValue listreceivedbyaccount(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 4) {
        throw std::runtime_error(
            "listreceivedbyaccount ( minconf addlockconf includeempty includeWatchonly)\n"
            "\nDEPRECATED. List balances by account.\n" +
            ListReceivedArguments() +
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"involvesWatchonly\" : true,   (bool) Only returned if imported addresses were involved in "
            "transaction\n"
            "    \"account\" : \"accountname\",  (string) The account name of the receiving account\n"
            "    \"amount\" : x.xxx,             (numeric) The total amount received by addresses with this account\n"
            "    \"confirmations\" : n           (numeric) The number of confirmations of the most recent transaction "
            "included\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCli("listreceivedbyaccount", "") + HelpExampleCli("listreceivedbyaccount", "6 false true") +
            HelpExampleRpc("listreceivedbyaccount", "6, false, true, true"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // True merges the addresses that share a label into one row. The ids are dropped, because
    // account rows carry only the amount, the confirmations and the watch-only mark.
    return TallyReceived(*pwalletMain, params, true);
}

// Builds all balances in one pass over the transactions: outgoing amounts and fees are charged to
// the sending account, incoming amounts are credited by address label, and accounting entries are
// added last.
UniValue listaccounts(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 3) {
        throw std::runtime_error(
            "listaccounts ( minconf addlockconf includeWatchonly)\n"
            "\nDEPRECATED. Returns Object that has account names as keys, account balances as values.\n"
            "\nArguments:\n"
            "1. minconf          (numeric, optional, default=1) Only include transactions with at least this many "
            "confirmations\n"
            "2. addlockconf      (bool, optional, default=false) " +
            AddLockConfHelp() +
            "\n"
            "3. includeWatchonly (bool, optional, default=false) Include balances in watchonly addresses (see "
            "'importaddress')\n"
            "\nResult:\n"
            "{                      (json object where keys are account names, and values are numeric balances\n"
            "  \"account\": x.xxx,  (numeric) The property name is the account name, and the value is the total "
            "balance for the account.\n"
            "  ...\n"
            "}\n"
            "\nExamples:\n"
            "\nList account balances where there at least 1 confirmation\n" +
            HelpExampleCli("listaccounts", "") +
            "\nList account balances including zero confirmation transactions\n" +
            HelpExampleCli("listaccounts", "0") + "\nList account balances for 6 or more confirmations\n" +
            HelpExampleCli("listaccounts", "6") + "\nAs json rpc call\n" + HelpExampleRpc("listaccounts", "6"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const int nMinDepth = OptionalInt(params, 0, 1);
    const bool fAddLockConf = OptionalBool(params, 1);
    const isminefilter filter = WatchOnlyFilter(params, 2);

    std::map<std::string, CAmount> mapAccountBalances;
    for (const auto& entry : pwalletMain->mapAddressBook) {
        // Seeds each account that has an address matching the filter with 0, so that it is listed
        // even without any transaction. It must run before the sums below, because it assigns and
        // would wipe out an amount already there.
        if ((IsMineDestination(*pwalletMain, entry.first) & filter) != 0) mapAccountBalances[entry.second.strLabel] = 0;
    }

    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        const int nDepth = wtx.GetDepthInMainChain(fAddLockConf);
        // A negative depth drops the transaction for both directions, as does immaturity. Depth 0
        // goes on, because unconfirmed spending has to be charged.
        if (wtx.GetBlocksToMaturity() > 0 || nDepth < 0) continue;
        std::list<COutputAmountEntry> listReceived;
        std::list<COutputAmountEntry> listSent;
        CAmount nFee = 0;
        std::string strSentAccount;
        wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);
        // Indexing creates the account at 0 if the seeding above did not, even when there turns
        // out to be nothing to charge. The reference stays valid while further accounts are
        // inserted, as std::map does not move its elements.
        CAmount& nFromBalance = mapAccountBalances[strSentAccount];
        nFromBalance -= nFee;
        for (const COutputAmountEntry& s : listSent) nFromBalance -= s.amount;
        // Placed after the deductions on purpose: only credits wait for the minimum depth. With
        // minconf 6, an account holding 10 from depth 9 that sends 3 with fee 0.1 at depth 1 shows
        // 6.9, and a new receipt of 2 at depth 1 is not in it yet.
        if (nDepth < nMinDepth) continue;
        for (const COutputAmountEntry& r : listReceived) {
            const auto it = pwalletMain->mapAddressBook.find(r.destination);
            // The account is the label that the destination has now, so relabelling an address
            // moves its past receipts to the new account. A destination without an entry is
            // credited to the default account "".
            mapAccountBalances[it != pwalletMain->mapAddressBook.end() ? it->second.strLabel : ""] += r.amount;
        }
    }

    for (const CAccountingEntry& entry : pwalletMain->listAccountingEntries) {
        // These entries carry signed amounts that shift value between accounts, so each account
        // needs them for its own balance although they cancel out in the total. No depth applies
        // to them, and they can bring in an account that has no address.
        mapAccountBalances[entry.strAccount] += entry.nCreditDebit;
    }

    UniValue ret(UniValue::VOBJ);
    // Accounts appear in name order. A balance can be negative, for instance when an account has
    // spent more than its receipts of sufficient depth, and it is reported as it stands.
    for (const auto& item : mapAccountBalances) ret.pushKV(item.first, ValueFromAmount(item.second));
    return ret;
}
