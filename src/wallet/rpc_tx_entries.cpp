/*
 * Builds the JSON history entries of a wallet transaction from the amounts the wallet attributes
 * to its outputs. WalletTxEntriesToJson writes sent outputs first and received ones after them,
 * and for long output has WalletTxFieldsToJson add the transaction-wide members to each entry, so
 * these repeat when a transaction has several entries. Results are appended to objects owned by
 * the caller. The code relies on the caller's hold of cs_main and cs_wallet and itself takes only
 * the pool's lock.
 */
#include "wallet/rpc_tx_entries.h"

#include "chain/chain.h"
#include "mempool/replacement_signal.h"
#include "mempool/txmempool.h"
#include "p2p/swiftlock_hooks.h"
#include "rpc/parameters.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <list>

namespace {

// "yes", "no" or "unknown": whether a later transaction paying more may replace wtx. Takes the
// pool's lock for an unconfirmed one.
std::string ReplaceabilityOf(const CWalletTx& wtx, int nConfirmations)
{
    // A transaction in a block is settled, so the answer needs no pool lookup. Zero and negative
    // depths go on to the pool.
    if (nConfirmations > 0) return "no";
    LOCK(mempool.cs);
    const auto it = mempool.mapTx.find(wtx.GetHash());
    if (it != mempool.mapTx.end()) return IsOptInReplaceable(*it, mempool) ? "yes" : "no";
    // Outside the pool only the transaction's own signal can be tested. Its absence therefore
    // gives "unknown" and not "no".
    return SignalsOptInReplacement(wtx) ? "yes" : "unknown";
}

// The label the address book holds for dest, or null when it holds none.
const std::string* LabelOf(const CWallet& wallet, const CTxDestination& dest)
{
    // The pointer leads into the address book entry itself, so it is good only while that entry
    // stays in place under cs_wallet. An entry with an empty label still gives a non-null pointer.
    const auto it = wallet.mapAddressBook.find(dest);
    return it == wallet.mapAddressBook.end() ? nullptr : &it->second.strLabel;
}

bool IsCloakPaySend(const CWalletTx& wtx)
{
    // Only the exact text "1" counts; a missing key or any other value leaves the transaction an
    // ordinary send.
    const auto it = wtx.mapTxValues.find("NX");
    return it != wtx.mapTxValues.end() && it->second == "1";
}

} // namespace

void WalletTxFieldsToJson(const CWalletTx& wtx, UniValue& entry)
{
    const CBlockIndex* pindex = nullptr;
    // Asks for the depth without SwiftLock's credit, so a positive count means a real block and
    // pindex may be dereferenced below.
    const int nConfirmations = wtx.GetDepthInMainChain(pindex, false);
    entry.pushKV("confirmations", nConfirmations);
    entry.pushKV("instantlock", GetSwiftLockHooks()->IsTransactionLocked(wtx.GetHash()));
    if (wtx.IsCoinBase()) entry.pushKV("generated", true);
    if (nConfirmations > 0) {
        entry.pushKV("blockhash", wtx.hashInBlock.GetHex());
        entry.pushKV("blockindex", wtx.nPosInBlock);
        entry.pushKV("blocktime", pindex->GetBlockTime());
    } else {
        entry.pushKV("trusted", wtx.IsTrusted());
    }
    entry.pushKV("txid", wtx.GetHash().GetHex());
    UniValue conflicts(UniValue::VARR);
    for (const uint256& txid : wtx.GetConflicts()) conflicts.push_back(txid.GetHex());
    entry.pushKV("walletconflicts", conflicts);
    entry.pushKV("time", wtx.GetTxTime());
    entry.pushKV("timereceived", static_cast<int64_t>(wtx.nReceivedTime));
    entry.pushKV("bip125-replaceable", ReplaceabilityOf(wtx, nConfirmations));
    // Stored keys go in as they are, even one that repeats a name above.
    for (const auto& item : wtx.mapTxValues) entry.__pushKV(item.first, item.second);
}

void WalletTxEntriesToJson(const CWallet& wallet, const CWalletTx& wtx, const std::string& strAccount,
                           int nMinDepth, bool fLong, UniValue& ret, const isminefilter& filter)
{
    std::list<COutputAmountEntry> listReceived;
    std::list<COutputAmountEntry> listSent;
    CAmount nFee = 0;
    std::string strSentAccount;
    wtx.GetAmounts(listReceived, listSent, nFee, strSentAccount, filter);

    const bool fAllAccounts = strAccount == "*";
    // Spending watch-only coins marks every entry of the transaction; otherwise each entry is
    // judged by its own destination.
    const bool fFromWatchOnly = wtx.GetDebit(OWN_WATCH) > 0;
    const auto involvesWatchOnly = [&](const CTxDestination& dest) {
        return fFromWatchOnly || (IsMineDestination(wallet, dest) & OWN_WATCH) != 0;
    };

    if (fAllAccounts || strAccount == strSentAccount) {
        const std::string strCategory = IsCloakPaySend(wtx) ? "cloakpay" : "send";
        for (const COutputAmountEntry& sent : listSent) {
            UniValue entry(UniValue::VOBJ);
            if (involvesWatchOnly(sent.destination)) entry.pushKV("involvesWatchonly", true);
            entry.pushKV("account", strSentAccount);
            PushAddressIfValid(entry, sent.destination);
            entry.pushKV("category", strCategory);
            // Outgoing amounts are negated: an output of 5 with a fee of 0.01 shows amount -5 and
            // fee -0.01. Every sent entry carries the same nFee, so adding up "fee" over two
            // entries of one transaction counts it twice.
            entry.pushKV("amount", ValueFromAmount(-sent.amount));
            if (const std::string* label = LabelOf(wallet, sent.destination)) entry.pushKV("label", *label);
            entry.pushKV("vout", sent.vout);
            entry.pushKV("fee", ValueFromAmount(-nFee));
            if (fLong) WalletTxFieldsToJson(wtx, entry);
            entry.pushKV("abandoned", wtx.IsMarkedAbandoned());
            ret.push_back(entry);
        }
    }

    if (listReceived.empty()) return;
    // The minimum depth applies to received outputs only. With nMinDepth 6 and a depth of 3, the
    // sent entries above stay and the received ones are dropped.
    const int nDepth = wtx.GetDepthInMainChain(true);
    if (nDepth < nMinDepth) return;
    for (const COutputAmountEntry& received : listReceived) {
        const std::string* label = LabelOf(wallet, received.destination);
        // The conditional yields a string by value, which the reference keeps alive for this pass
        // of the loop. An output without a label counts under the account "".
        const std::string& strReceivedAccount = label != nullptr ? *label : std::string();
        if (!fAllAccounts && strReceivedAccount != strAccount) continue;
        UniValue entry(UniValue::VOBJ);
        if (involvesWatchOnly(received.destination)) entry.pushKV("involvesWatchonly", true);
        entry.pushKV("account", strReceivedAccount);
        PushAddressIfValid(entry, received.destination);
        if (!wtx.IsCoinBase()) {
            entry.pushKV("category", "receive");
        } else if (nDepth < 1) {
            entry.pushKV("category", "orphan");
        } else {
            entry.pushKV("category", wtx.GetBlocksToMaturity() > 0 ? "immature" : "generate");
        }
        entry.pushKV("amount", ValueFromAmount(received.amount));
        if (label != nullptr) entry.pushKV("label", *label);
        entry.pushKV("vout", received.vout);
        if (fLong) WalletTxFieldsToJson(wtx, entry);
        ret.push_back(entry);
    }
}
