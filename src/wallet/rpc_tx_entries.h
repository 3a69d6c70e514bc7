// The JSON form of a wallet transaction that the listing commands share: the members that
// describe the transaction as a whole, and its history entries (one per sent and per received
// output, each with its category).
#ifndef ZORVANE_WALLET_RPC_TX_ENTRIES_H
#define ZORVANE_WALLET_RPC_TX_ENTRIES_H

#include "wallet/ismine.h"

#include <univalue.h>

#include <string>

class CWallet;
class CWalletTx;

// Appends "confirmations", "instantlock", "generated" (coinbase only), "blockhash", "blockindex"
// and "blocktime" (confirmed only) or "trusted" (otherwise), "txid", "walletconflicts", "time",
// "timereceived", "bip125-replaceable" and one string member per value-map entry (a stored key
// equal to a fixed name gives a second member of that name). Requires cs_main and the owner's
// cs_wallet; takes the pool's lock for an unconfirmed transaction.
void WalletTxFieldsToJson(const CWalletTx& wtx, UniValue& entry);

// Appends wtx's history entries to ret: its sent outputs (when strAccount is "*" or the account
// it was sent from), then, when its depth with SwiftLock's credit is at least nMinDepth, its
// received outputs whose address-book label is strAccount (any label for "*"). fLong adds the
// WalletTxFieldsToJson members to each entry. Only outputs whose ownership class meets filter
// count. Requires cs_main and the owner's cs_wallet (wtx must belong to wallet).
void WalletTxEntriesToJson(const CWallet& wallet, const CWalletTx& wtx, const std::string& strAccount,
                           int nMinDepth, bool fLong, UniValue& ret, const isminefilter& filter);

#endif // ZORVANE_WALLET_RPC_TX_ENTRIES_H
