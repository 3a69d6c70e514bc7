// The commands that show the wallet's history: listtransactions, listsinceblock and
// gettransaction. They only read the wallet.
#include "wallet/rpc_wallet_commands.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "textforms/tx_hex.h"
#include "wallet/rpc_tx_entries.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The members of a history entry, for the help texts.
const char* const HISTORY_ENTRY_HELP =
    "    \"account\":\"accountname\",  (string) DEPRECATED. The account name of the entry; \"\" for the default "
    "account.\n"
    "    \"address\":\"zorvaneaddress\",  (string) The Zorvane address of the output, when it has one.\n"
    "    \"category\":\"send|cloakpay|receive|immature|generate|orphan\",  (string) The kind of entry.\n"
    "    \"amount\": x.xxx,          (numeric) The amount in QVX, negative for a send.\n"
    "    \"label\": \"label\",         (string) The address-book label of the address, when it has one.\n"
    "    \"vout\": n,                (numeric) The output index.\n"
    "    \"fee\": x.xxx,             (numeric) Sends only: the fee in QVX, negative.\n";

// All three commands share these members, but they sit in different places: the two list commands
// print them inside every history entry, while gettransaction prints them once on the outer
// object. The "abandoned" member is left out because each command adds it by itself as the closing
// line of an entry, with its own indentation.
const char* const TX_FIELDS_HELP =
    "    \"confirmations\": n,       (numeric) The number of confirmations.\n"
    "    \"instantlock\": true|false,  (bool) Whether SwiftLock holds the transaction locked.\n"
    "    \"generated\": true,        (bool) Only for a coinbase.\n"
    "    \"blockhash\": \"hashvalue\", (string) The block holding the transaction (confirmed only).\n"
    "    \"blockindex\": n,          (numeric) Its position in that block (confirmed only).\n"
    "    \"blocktime\": xxx,         (numeric) That block's time in seconds since 1970 (confirmed only).\n"
    "    \"trusted\": true|false,    (bool) Unconfirmed only: whether its outputs count as available.\n"
    "    \"txid\": \"transactionid\",  (string) The transaction id.\n"
    "    \"walletconflicts\": [...], (array) The ids of wallet transactions spending one of its inputs.\n"
    "    \"time\": xxx,              (numeric) The transaction time in seconds since 1970.\n"
    "    \"timereceived\": xxx,      (numeric) When the wallet received it, seconds since 1970.\n"
    "    \"bip125-replaceable\": \"yes|no|unknown\",  (string) Whether it may be replaced by a later "
    "transaction paying more.\n"
    "    \"comment\": \"...\",         (string) Stored comments such as \"comment\" and \"to\", when present.\n";

} // namespace

// Walks the wallet's ordered items from the newest back, collects entries until the skipped ones
// and the requested ones are both covered, then cuts out the page and turns it round so that the
// oldest comes first.
UniValue listtransactions(const UniValue& params, bool fHelp)
{
    // A false result ends the call with null. This test has to stay ahead of the locks below,
    // which already dereference pwalletMain.
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    // Help and a wrong number of arguments share one path: the usage text is thrown as an
    // exception, so nothing after this block runs in either case.
    if (fHelp || params.size() > 4) {
        throw std::runtime_error(
            std::string("listtransactions ( \"account\" count from includeWatchonly )\n"
                        "\nReturns up to 'count' most recent entries of the wallet's history, skipping the "
                        "'from' most recent ones, oldest first.\n"
                        "\nArguments:\n"
                        "1. \"account\"      (string, optional, default=\"*\") DEPRECATED. The account name, "
                        "\"*\" for every account, \"\" for the default account.\n"
                        "2. count            (numeric, optional, default=10) The number of entries to return.\n"
                        "3. from             (numeric, optional, default=0) The number of entries to skip.\n"
                        "4. includeWatchonly (bool, optional, default=false) Include entries of watch-only "
                        "addresses (see 'importaddress').\n"
                        "\nResult:\n"
                        "[\n"
                        "  {\n") +
            HISTORY_ENTRY_HELP + TX_FIELDS_HELP +
            "    \"abandoned\": true|false   (bool) Sends only: whether the transaction was abandoned.\n"
            "  }\n"
            "]\n"
            "Moves between accounts appear as entries of category \"move\".\n"
            "\nExamples:\n"
            "\nThe 10 most recent entries\n" +
            HelpExampleCli("listtransactions", "") + "\nEntries 100 to 120\n" +
            HelpExampleCli("listtransactions", "\"*\" 20 100") + "\nAs a json rpc call\n" +
            HelpExampleRpc("listtransactions", "\"*\", 20, 100"));
    }

    // cs_main is taken before cs_wallet, as in the other commands here; a path that took them the
    // other way round could deadlock with these. Both stay held until the return, because the loop
    // follows raw pointers into the wallet's own containers.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    // Without a first argument the account is "*", which stands for every account, whereas an
    // explicit "" selects only the default account. An argument that is not a string makes get_str
    // throw.
    const std::string strAccount = params.size() > 0 ? params[0].get_str() : "*";
    const int nCount = OptionalInt(params, 1, 10);
    const int nFrom = OptionalInt(params, 2, 0);
    const isminefilter filter = WatchOnlyFilter(params, 3);
    // Both checks must come before the page is worked out: a from of -5 would give a start of -5
    // below, and the copy loop would then index before the front of the array.
    if (nCount < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Negative count");
    if (nFrom < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Negative from");

    // Newest first, stopping as soon as the page is covered: a short page of a long history costs
    // only its own items. The sum is taken in 64 bits so that no count and from overflow it.
    const int64_t nWanted = static_cast<int64_t>(nCount) + nFrom;
    UniValue gathered(UniValue::VARR);
    // The map is ordered by position in the wallet's history, so reverse iteration meets the
    // newest item first. Transactions and accounting entries share this one sequence, which is how
    // moves appear among the payments.
    for (auto it = pwalletMain->mapOrderedItems.rbegin(); it != pwalletMain->mapOrderedItems.rend(); ++it) {
        // An item carries a pair of pointers, one for a wallet transaction and one for an
        // accounting entry, and either may be null, so each is tested by itself.
        const CWalletTx* pwtx = it->second.first;
        if (pwtx != nullptr) {
            WalletTxEntriesToJson(*pwalletMain, *pwtx, strAccount, 0, true, gathered, filter);
        }
        const CAccountingEntry* pacentry = it->second.second;
        if (pacentry != nullptr) AccountingEntryToJson(*pacentry, strAccount, gathered);
        // The test counts gathered entries, not visited items, since one transaction can yield
        // several. The array may therefore end up longer than nWanted, and the surplus is cut off
        // below. With a count and from of 0 the first item is still converted, but the page stays
        // empty.
        if (static_cast<int64_t>(gathered.size()) >= nWanted) break;
    }

    // For count 20 and from 100, nWanted is 120. If 123 entries were gathered, nStart is 100 and
    // nKept is min(20, 23) = 20, so indexes 119 down to 100 are returned. With 105 gathered, only
    // 104 down to 100 remain. With 30, nStart is clamped to 30, nKept is 0 and the result is
    // empty.
    const int64_t nSize = static_cast<int64_t>(gathered.size());
    const int64_t nStart = std::min<int64_t>(nFrom, nSize);
    const int64_t nKept = std::min<int64_t>(nCount, nSize - nStart);
    UniValue ret(UniValue::VARR);
    // Index 0 is the newest entry, so counting down puts the oldest of the page first. The index
    // must be signed: when nStart is 0 the loop ends by reaching -1, which an unsigned type cannot
    // hold.
    for (int64_t i = nStart + nKept - 1; i >= nStart; --i) ret.push_back(gathered[static_cast<size_t>(i)]);
    return ret;
}

// Turns the given block into a depth limit and reports the wallet transactions that are less deep
// than it, together with a block hash the caller can pass in the next call to carry on from there.
UniValue listsinceblock(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp) {
        throw std::runtime_error(
            std::string("listsinceblock ( \"blockhash\" target-confirmations includeWatchonly )\n"
                        "\nLists the wallet's transactions in blocks after the given one (all when it is left "
                        "out), unconfirmed and conflicted ones included.\n"
                        "\nArguments:\n"
                        "1. \"blockhash\"            (string, optional) The block hash to list transactions "
                        "since.\n"
                        "2. target-confirmations   (numeric, optional, default=1) The confirmations the "
                        "\"lastblock\" of the result has; at least 1.\n"
                        "3. includeWatchonly       (bool, optional, default=false) Include transactions of "
                        "watch-only addresses (see 'importaddress'); needs a block hash.\n"
                        "\nResult:\n"
                        "{\n"
                        "  \"transactions\": [\n"
                        "  {\n") +
            HISTORY_ENTRY_HELP + TX_FIELDS_HELP +
            "    \"abandoned\": true|false   (bool) Sends only: whether the transaction was abandoned.\n"
            "  }, ...],\n"
            "  \"lastblock\": \"hashvalue\"   (string) The block hash to pass next time: the block with "
            "target-confirmations confirmations, 64 zeros when there is none.\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("listsinceblock", "") +
            HelpExampleCli("listsinceblock", "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\" 6") +
            HelpExampleRpc("listsinceblock", "\"000000000000000bacf66f7497b7dc45ef753ee9a7d38571037cdb1a57f663ad\", 6"));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    // These defaults hold when no block hash is given: spendable outputs only, the chain tip as
    // "lastblock", and no depth limit, which -1 marks. The later arguments are read only inside
    // the block below, so they have no effect without a hash.
    isminefilter filter = OWN_SPENDABLE;
    int nTargetConfirmations = 1;
    int nLimitDepth = -1;
    if (params.size() > 0) {
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, uint256S(params[0].get_str()));
        // An unknown hash is an error and does not fall back to the full list, so a caller can
        // tell a mistaken hash from a wallet with nothing new.
        if (pindex == nullptr) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid blockhash");
        if (params.size() > 1) {
            nTargetConfirmations = params[1].get_int();
            // A target of 0 would ask for the block one above the tip, which does not exist, so 1
            // is the smallest value accepted.
            if (nTargetConfirmations < 1) throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid parameter");
        }
        filter = WatchOnlyFilter(params, 2);
        // This is the depth of the given block itself, counting the tip as 1. With the tip at
        // height 1000 and the block at 995 the limit is 6: a transaction in block 995 has depth 6
        // and is left out, one in block 996 has depth 5 and is listed.
        nLimitDepth = chainActive.Height() + 1 - pindex->nHeight;
    }

    UniValue transactions(UniValue::VARR);
    // mapWallet is keyed by transaction id and nothing sorts the result afterwards, so callers
    // must not expect the time order that listtransactions gives.
    for (const auto& item : pwalletMain->mapWallet) {
        const CWalletTx& wtx = item.second;
        // Unconfirmed transactions have depth 0 and conflicted ones a negative depth, so both fall
        // below a positive limit and are reported again on each call until they are buried deep
        // enough.
        if (nLimitDepth == -1 || wtx.GetDepthInMainChain(false) < nLimitDepth) {
            WalletTxEntriesToJson(*pwalletMain, wtx, "*", 0, true, transactions, filter);
        }
    }

    // With the tip at 1000 and a target of 6 this is height 995, whose block has exactly 6
    // confirmations. A target above 1 makes successive calls overlap, so transactions in the
    // newest blocks are listed again and a short reorganisation is not missed.
    const int nLastHeight = chainActive.Height() + 1 - nTargetConfirmations;
    // The range is checked before the lookup because the block found is dereferenced at once. With
    // the tip at 1000, a target of 1001 still gives the first block, while 1002 gives height -1
    // and so the null hash.
    const uint256 lastblock =
        nLastHeight >= 0 && nLastHeight <= chainActive.Height() ? chainActive[nLastHeight]->GetBlockHash() : uint256();

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("transactions", transactions);
    ret.pushKV("lastblock", lastblock.GetHex());
    return ret;
}

// Looks up one transaction by id and reports its net effect on the wallet, the transaction-wide
// fields, the individual entries and the raw hex.
UniValue gettransaction(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            std::string("gettransaction \"txid\" ( includeWatchonly )\n"
                        "\nGets detailed information about the wallet transaction txid.\n"
                        "\nArguments:\n"
                        "1. \"txid\"             (string, required) The transaction id.\n"
                        "2. \"includeWatchonly\" (bool, optional, default=false) Whether to count watch-only "
                        "inputs and outputs in the balance and the details.\n"
                        "\nResult:\n"
                        "{\n"
                        "    \"amount\": x.xxx,          (numeric) The net amount in QVX.\n"
                        "    \"fee\": x.xxx,             (numeric) Only when it spends wallet coins: the fee in "
                        "QVX, negative.\n") +
            TX_FIELDS_HELP +
            "    \"details\": [              (array) The history entries of the transaction.\n"
            "      {\n" +
            HISTORY_ENTRY_HELP +
            "        \"abandoned\": true|false (bool) Sends only: whether the transaction was abandoned.\n"
            "      }, ...\n"
            "    ],\n"
            "    \"hex\": \"data\"             (string) The serialized transaction in hex.\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\"") +
            HelpExampleCli("gettransaction",
                           "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\" true") +
            HelpExampleRpc("gettransaction", "\"1075db55d416d3ca199f55b6084e2115b9345e16c5cf302fc80e9d5fbf5d48d\""));
    }

    LOCK2(cs_main, pwalletMain->cs_wallet);
    const uint256 txid = uint256S(params[0].get_str());
    const isminefilter filter = WatchOnlyFilter(params, 1);
    const auto it = pwalletMain->mapWallet.find(txid);
    // Only transactions the wallet holds can be shown; an id that exists in the chain but not in
    // mapWallet ends here too.
    if (it == pwalletMain->mapWallet.end()) {
        throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    }
    const CWalletTx& wtx = it->second;

    // Both sums use the same filter, so watch-only coins count on both sides or on neither; mixing
    // filters would distort the net amount.
    const CAmount nCredit = wtx.GetCredit(filter);
    const CAmount nDebit = wtx.GetDebit(filter);
    // The fee comes out negative, as outputs minus inputs. Without a debit the wallet paid for
    // nothing, so the fee is 0 and its member is omitted below.
    const CAmount nFee = nDebit > 0 ? wtx.GetValueOut() - nDebit : 0;

    UniValue entry(UniValue::VOBJ);
    // The fee is taken out of the net amount because it is reported separately. Spending 10 to pay
    // 3 with 6.9 in change gives outputs of 9.9 and a fee of -0.1, so the amount is 6.9 - 10 + 0.1
    // = -3.
    entry.pushKV("amount", ValueFromAmount(nCredit - nDebit - nFee));
    if (nDebit > 0) entry.pushKV("fee", ValueFromAmount(nFee));
    WalletTxFieldsToJson(wtx, entry);
    UniValue details(UniValue::VARR);
    // Passing "*" keeps the entries of every account, and the filter is the one used for the sums
    // above, so the details and the amount cover the same kinds of output.
    WalletTxEntriesToJson(*pwalletMain, wtx, "*", 0, false, details, filter);
    entry.pushKV("details", details);
    entry.pushKV("hex", EncodeHexTx(wtx));
    return entry;
}
