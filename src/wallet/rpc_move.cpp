// move: an amount from one account to another as a pair of accounting entries, written in one
// database transaction. No balance is checked; an account may go negative.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "util/adjusted_time.h"
#include "wallet/accounting_entry.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <stdexcept>
#include <string>

namespace {

// Takes the newest accounting entry back out of the wallet's memory (its record was never
// committed). Requires cs_wallet and an entry added by this call.
void ForgetLastAccountingEntry(CWallet& wallet)
{
    // The entry is identified by its address, not by its contents or position, since equal_range
    // may return several items under one order position and only the one pointing at this object
    // may go.
    const CAccountingEntry* pentry = &wallet.listAccountingEntries.back();
    auto range = wallet.mapOrderedItems.equal_range(pentry->nOrderPos);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.second == pentry) {
            wallet.mapOrderedItems.erase(it);
            // Erasing invalidates the iterator, so the loop must not advance it again.
            break;
        }
    }
    // The list owns the entry and the map only points to it. It is therefore destroyed last;
    // popping it first would leave the map with a dangling pointer.
    wallet.listAccountingEntries.pop_back();
}

// Marked noreturn so that the compiler knows a failed step in move does not carry on to the next
// one.
[[noreturn]] void ThrowDatabaseError() { throw JSONRPCError(RPC_DATABASE_ERROR, "database error"); }

} // namespace

// Moving 0.01 from "" to "tabby" writes -0.01 under "" and +0.01 under "tabby", each naming the
// other account, so the two entries add up to zero over the whole wallet.
UniValue move(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 3 || params.size() > 5) {
        throw std::runtime_error(
            "move \"fromaccount\" \"toaccount\" amount ( minconf \"comment\" )\n"
            "\nDEPRECATED. Move a specified amount from one account in your wallet to another.\n"
            "\nArguments:\n"
            "1. \"fromaccount\"   (string, required) The name of the account to move funds from. May be the default "
            "account using \"\".\n"
            "2. \"toaccount\"     (string, required) The name of the account to move funds to. May be the default "
            "account using \"\".\n"
            "3. amount            (numeric or string, required) Quantity of QVX to move between accounts.\n"
            "4. minconf           (numeric, optional, default=1) Only use funds with at least this many "
            "confirmations.\n"
            "5. \"comment\"       (string, optional) An optional comment, stored in the wallet only.\n"
            "\nResult:\n"
            "true|false           (boolean) true if successful.\n"
            "\nExamples:\n"
            "\nMove 0.01 QVX from the default account to the account named tabby\n" +
            HelpExampleCli("move", "\"\" \"tabby\" 0.01") +
            "\nMove 0.01 QVX timotei to akiko with a comment and funds have 6 confirmations\n" +
            HelpExampleCli("move", "\"timotei\" \"akiko\" 0.01 6 \"happy birthday!\"") + "\nAs a json rpc call\n" +
            HelpExampleRpc("move", "\"timotei\", \"akiko\", 0.01, 6, \"happy birthday!\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    CWallet& wallet = *pwalletMain;
    const std::string strFrom = ParseAccountName(params[0]);
    const std::string strTo = ParseAccountName(params[1]);
    const CAmount nAmount = ParseSendAmount(params[2]);
    // The value is dropped, yet get_int still throws when the argument is not an integer, so a
    // wrongly typed minconf fails the call.
    if (params.size() > 3) (void)params[3].get_int(); // accepted for compatibility, never used
    const std::string strComment = params.size() > 4 ? params[4].get_str() : std::string();

    // All arguments have been parsed by now, so a bad one throws before a database transaction
    // exists and leaves nothing to undo.
    CWalletDB walletdb(wallet.strFileName);
    if (!walletdb.TxnBegin()) ThrowDatabaseError();

    // Read once, so that both halves of the move carry the same time.
    const int64_t nNow = GetNetworkAdjustedTime();

    CAccountingEntry debit;
    // The open database handle is passed along so that the advance of the order position is
    // written through the same transaction as the entries.
    debit.nOrderPos = wallet.IncOrderPosNext(&walletdb);
    debit.strAccount = strFrom;
    debit.nCreditDebit = -nAmount;
    debit.nTime = nNow;
    debit.strOtherAccount = strTo;
    debit.strComment = strComment;
    if (!wallet.AddAccountingEntry(debit, walletdb)) {
        // Here only the database is rolled back: the debit was not accepted, so there is no entry
        // of this call to take out of memory.
        walletdb.TxnAbort();
        ThrowDatabaseError();
    }

    CAccountingEntry credit;
    credit.nOrderPos = wallet.IncOrderPosNext(&walletdb);
    credit.strAccount = strTo;
    credit.nCreditDebit = nAmount;
    credit.nTime = nNow;
    credit.strOtherAccount = strFrom;
    credit.strComment = strComment;
    // A debit must never persist, nor stay in memory, without its credit.
    if (!wallet.AddAccountingEntry(credit, walletdb)) {
        walletdb.TxnAbort();
        // The debit is already in the wallet's memory, and aborting the transaction undoes only
        // its record, so it has to be removed by hand.
        ForgetLastAccountingEntry(wallet);
        ThrowDatabaseError();
    }

    if (!walletdb.TxnCommit()) {
        // By now both entries are in memory. The first call removes the credit, which was added
        // last, and the second removes the debit; any other number of calls would leave half a
        // move or drop an older entry.
        ForgetLastAccountingEntry(wallet);
        ForgetLastAccountingEntry(wallet);
        ThrowDatabaseError();
    }
    return true;
}
