// Small facts about a wallet transaction that the history rows and the report both show.
#ifndef ZORVANE_QT_WALLET_TX_FACTS_H
#define ZORVANE_QT_WALLET_TX_FACTS_H

#include <string>

class CWalletTx;

// The value recorded under key in the transaction's value map; empty when absent.
std::string RecordedValue(const CWalletTx& wtx, const std::string& key);
// Seen more than two minutes ago (network-adjusted clock) and never requested by a peer: most
// likely never relayed. Takes the owner's cs_wallet.
bool SeemsOffline(const CWalletTx& wtx);

#endif // ZORVANE_QT_WALLET_TX_FACTS_H
