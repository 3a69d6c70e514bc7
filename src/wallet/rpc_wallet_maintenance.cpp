// The wallet's housekeeping commands: backupwallet, keypoolrefill, resendwallettransactions and
// abandontransaction.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chainstate_globals.h"
#include "net/connman.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "util/format.h"
#include "util/time.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"
#include "wallet/wallet_settings.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// keypoolrefill's size: an integer from 0 to the largest pool a wallet keeps.
unsigned int ParseKeyPoolSize(const UniValue& value)
{
    // A value that is not a number skips get_int64 and leaves the -1 in place, so a string, a
    // boolean and a fraction all end in the same "expected valid size" error.
    int64_t nSize = -1;
    try {
        if (value.isNum()) nSize = value.get_int64();
    } catch (const std::runtime_error&) {
        nSize = -1; // a fraction or out of range
    }
    if (nSize < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter, expected valid size.");
    // The limit is tested on the 64-bit value, before the cast below: 4294967296 would narrow to 0
    // in a 32-bit unsigned int, and keypoolrefill takes 0 to mean the "-keypool" size.
    if (nSize > MAX_KEYPOOL_SIZE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           FormatToString("Invalid parameter, a key pool holds at most %u keys.", MAX_KEYPOOL_SIZE));
    }
    return static_cast<unsigned int>(nSize);
}

} // namespace

// The copy is made with both locks held, so code that changes the wallet under cs_wallet waits
// until it has ended. A null reply means success; a failed copy is thrown as an error.
UniValue backupwallet(const UniValue& params, bool fHelp)
{
    // This has to come first, because the lines below dereference pwalletMain. Without a wallet a
    // help request ends here with null and another call throws, so past this line the pointer is
    // set.
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "backupwallet \"destination\"\n"
            "\nSafely copies wallet.dat to destination, which can be a directory or a path with filename.\n"
            "\nArguments:\n"
            "1. \"destination\"   (string) The destination directory or file\n"
            "\nExamples:\n" +
            HelpExampleCli("backupwallet", "\"backup.dat\"") + HelpExampleRpc("backupwallet", "\"backup.dat\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const std::string strDest = FileNameParam(params[0]);
    if (!BackupWallet(*pwalletMain, strDest)) throw JSONRPCError(RPC_WALLET_ERROR, "Error: Wallet backup failed!");
    return NullUniValue;
}

// Success is judged by counting the pool's keys after the top-up, and the reply is null when the
// count suffices.
UniValue keypoolrefill(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() > 1) {
        throw std::runtime_error("keypoolrefill ( newsize )\n"
                                 "\nFills the keypool." +
                                 PassphraseHelpNote() +
                                 "\n\nArguments\n"
                                 "1. newsize     (numeric, optional, default=" +
                                 std::to_string(DEFAULT_KEYPOOL_SIZE) +
                                 ") The new keypool size, at most " +
                                 std::to_string(MAX_KEYPOOL_SIZE) +
                                 "\n"
                                 "\nExamples:\n" +
                                 HelpExampleCli("keypoolrefill", "") + HelpExampleRpc("keypoolrefill", ""));
    }

    // The locks stay held from the top-up through the count, so a thread that takes keys under
    // cs_wallet cannot make a freshly filled pool look short.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    // 0: the "-keypool" size.
    const unsigned int nSize = params.empty() ? 0 : ParseKeyPoolSize(params[0]);
    // The size has been parsed by now, so a bad one is reported even while the wallet is locked.
    // The check must stay ahead of the top-up, which creates keys.
    CheckWalletUnlocked();
    pwalletMain->TopUpKeyPool(nSize);

    // An HD wallet keeps external and internal keys, nSize of each, so a size of 100 asks for 200
    // in total; without HD it asks for 100. Widening to 64 bits before doubling keeps the product
    // from wrapping.
    const uint64_t nWanted = pwalletMain->IsHDEnabled() ? uint64_t{nSize} * 2 : uint64_t{nSize};
    if (pwalletMain->KeypoolCountExternalKeys() + pwalletMain->KeypoolCountInternalKeys() < nWanted) {
        throw JSONRPCError(RPC_WALLET_ERROR, "Error refreshing keypool.");
    }
    return NullUniValue;
}

// The ids in the reply are those ResendTransactionsBefore returns, as hex strings; the array is
// empty when there are none.
UniValue resendwallettransactions(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || !params.empty()) {
        throw std::runtime_error("resendwallettransactions\n"
                                 "Immediately re-broadcast unconfirmed wallet transactions to all peers.\n"
                                 "Intended only for testing; the wallet code periodically re-broadcasts\n"
                                 "automatically.\n"
                                 "Returns array of transaction ids that were re-broadcast.\n");
    }
    // Tested before the locks are taken, since the raw pointer is handed to the wallet below. A
    // node without g_connman gets this error even when broadcasting is off, where the reply would
    // otherwise be an empty array.
    if (!g_connman) {
        throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    UniValue result(UniValue::VARR);
    // With broadcasting off the wallet keeps its transactions to itself.
    if (!pwalletMain->GetBroadcastTransactions()) return result;
    // The bound passed is the current time, so the command sets no earlier cutoff of its own.
    const std::vector<uint256> txids = pwalletMain->ResendTransactionsBefore(GetTimeSeconds(), g_connman.get());
    for (const uint256& txid : txids) result.push_back(txid.GetHex());
    return result;
}

UniValue abandontransaction(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "abandontransaction \"txid\"\n"
            "\nMark in-wallet transaction <txid> as abandoned\n"
            "This will mark this transaction and all its in-wallet descendants as abandoned which will allow\n"
            "for their inputs to be respent.  It can be used to replace \"stuck\" or evicted transactions.\n"
            "It only works on transactions which are not included in a block and are not currently in the "
            "mempool.\n"
            "It has no effect on transactions which are already conflicted or abandoned.\n"
            "\nArguments:\n"
            "1. \"txid\"    (string, required) The transaction id\n"
            "\nResult:\n"
            "\nExamples:\n" +
            HelpExampleCli("abandontransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            HelpExampleRpc("abandontransaction",
                           "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));
    }

    // One hold of the locks covers both the lookup and the abandonment, so the entry found cannot
    // be dropped by another thread in between. LOCK2 takes cs_main first, as the other handlers
    // do; the reverse order could deadlock with them.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    const uint256 hash = uint256S(params[0].get_str());
    // count is used because operator[] would insert an empty entry for an unknown id. Both
    // failures here carry the same error code, so only the message tells an unknown transaction
    // from one that cannot be abandoned.
    if (pwalletMain->mapWallet.count(hash) == 0) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    }
    if (!pwalletMain->AbandonTransaction(hash)) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Transaction not eligible for abandonment");
    }
    return NullUniValue;
}
