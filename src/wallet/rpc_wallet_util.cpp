#include "wallet/rpc_wallet_util.h"

#include "chain/tx_finality.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "textforms/base58_address.h"
#include "util/format.h"
#include "wallet/accounting_entry.h"
#include "wallet/db_handle.h"
#include "wallet/swiftlock_depth.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

void ThrowWalletWriteFailure() { throw JSONRPCError(RPC_WALLET_ERROR, WALLET_WRITE_FAILED_ERROR); }

void ThrowOnWriteFailure(WriteFailure failure, const char* strMayBeWritten)
{
    if (failure == WriteFailure::NOT_WRITTEN) ThrowWalletWriteFailure();
    if (failure == WriteFailure::MAY_BE_WRITTEN) throw JSONRPCError(RPC_WALLET_ERROR, strMayBeWritten);
}

void ThrowOnWriteFailure(const CDBWriteFailureWatch& watch, const char* strMayBeWritten)
{
    if (watch.CommittedChangeMayStay()) throw JSONRPCError(RPC_WALLET_ERROR, WALLET_WRITE_UNCERTAIN_ERROR);
    ThrowOnWriteFailure(watch.Failure(), strMayBeWritten);
}

void FinishWalletWrites(CDBSyncBatch& batch)
{
    if (!batch.Finish()) ThrowWalletWriteFailure();
}

// A result other than the two tested returns normally. strRefused is used just for a refusal, so a
// caller's own text never hides a write failure.
void CheckCommitted(CommitResult result, const char* strRefused)
{
    if (result == CommitResult::NOT_RECORDED) ThrowWalletWriteFailure();
    if (result == CommitResult::REFUSED) throw JSONRPCError(RPC_WALLET_ERROR, strRefused);
}

bool CheckWalletAvailable(bool fHelp)
{
    if (pwalletMain) return true;
    if (fHelp) return false;
    throw JSONRPCError(RPC_METHOD_NOT_FOUND, "Method not found (disabled)");
}

std::string ParseAccountName(const UniValue& value)
{
    std::string strAccount = value.get_str();
    // "*" is reserved as the wildcard for all accounts, as in AccountingEntryToJson, so it cannot
    // name a single one.
    if (strAccount == "*") throw JSONRPCError(RPC_WALLET_INVALID_ACCOUNT_NAME, "Invalid account name");
    return strAccount;
}

std::string FileNameParam(const UniValue& value)
{
    const std::string& strName = value.get_str();
    if (strName.find('\0') != std::string::npos) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, file name contains a NUL character");
    }
    return strName;
}

CFerroxAddress ParseZorvaneAddress(const UniValue& value)
{
    CFerroxAddress address(value.get_str());
    if (!address.IsValid()) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid Zorvane address");
    return address;
}

CAmount ParseSendAmount(const UniValue& value)
{
    const CAmount nAmount = AmountFromValue(value);
    if (nAmount <= 0) throw JSONRPCError(RPC_TYPE_ERROR, "Invalid amount for send");
    return nAmount;
}

CAmount AccountBalanceInDb(const CWallet& wallet, CWalletDB& walletdb, const std::string& strAccount, int nMinDepth,
                           const isminefilter& filter, bool fAddLockConf)
{
    CAmount nBalance = 0;
    for (const auto& item : wallet.mapWallet) {
        const CWalletTx& wtx = item.second;
        const int nDepth = wtx.GetDepthInMainChain(fAddLockConf);
        // Skipping comes before either side is added up, so a conflicted transaction (negative
        // depth) neither credits what it received nor debits what it spent.
        if (!CheckFinalTx(wtx) || wtx.GetBlocksToMaturity() > 0 || nDepth < 0) continue;
        CAmount nReceived = 0;
        CAmount nSent = 0;
        CAmount nFee = 0;
        wtx.GetAccountAmounts(strAccount, nReceived, nSent, nFee, filter);
        // Only receipts wait for nMinDepth; spending counts at once. With nMinDepth 6, 10 received
        // at depth 2 adds nothing, while 3 sent with a fee of 1 at depth 0 takes off 4, which
        // alone would give -4.
        if (nReceived != 0 && nDepth >= nMinDepth) nBalance += nReceived;
        nBalance -= nSent + nFee;
    }
    // Moves between accounts have no transaction in mapWallet, so their sum is read from the
    // database and added whatever nMinDepth is.
    return nBalance + walletdb.GetAccountCreditDebit(strAccount);
}

CAmount AccountBalance(const CWallet& wallet, const std::string& strAccount, int nMinDepth,
                       const isminefilter& filter, bool fAddLockConf)
{
    CWalletDB walletdb(wallet.strFileName);
    return AccountBalanceInDb(wallet, walletdb, strAccount, nMinDepth, filter, fAddLockConf);
}

void PushAddressIfValid(UniValue& entry, const CTxDestination& dest)
{
    CFerroxAddress address;
    if (address.Set(dest)) entry.pushKV("address", address.ToString());
}

void AccountingEntryToJson(const CAccountingEntry& acentry, const std::string& strAccount, UniValue& ret)
{
    if (strAccount != "*" && strAccount != acentry.strAccount) return;
    UniValue entry(UniValue::VOBJ);
    entry.pushKV("account", acentry.strAccount);
    entry.pushKV("category", "move");
    entry.pushKV("time", acentry.nTime);
    entry.pushKV("amount", ValueFromAmount(acentry.nCreditDebit));
    entry.pushKV("otheraccount", acentry.strOtherAccount);
    entry.pushKV("comment", acentry.strComment);
    ret.push_back(entry);
}

void RelockWallet(CWallet* wallet)
{
    // Held across both steps, so a thread reading nWalletUnlockTime under this lock does not see 0
    // while the wallet is still waiting to be locked.
    LOCK(cs_nWalletUnlockTime);
    nWalletUnlockTime = 0;
    wallet->Lock();
}

// The size test must come first, since get_bool throws for a missing element. A JSON null in the
// slot counts as given and throws too.
bool OptionalBool(const UniValue& params, size_t index) { return params.size() > index && params[index].get_bool(); }

int OptionalInt(const UniValue& params, size_t index, int nDefault)
{
    return params.size() > index ? params[index].get_int() : nDefault;
}

isminefilter WatchOnlyFilter(const UniValue& params, size_t index)
{
    return OptionalBool(params, index) ? OWN_ALL : OWN_SPENDABLE;
}

std::string AddLockConfHelp()
{
    return FormatToString("Whether to add %d confirmations to transactions locked via SwiftLock.",
                          GetSwiftLockDepth());
}
