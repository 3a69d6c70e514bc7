/*
 * Gives the wallet's process-wide settings their storage and their built-in defaults, which hold
 * until an option or command replaces them.
 */
#include "wallet/wallet_settings.h"

CFeeRate payTxFee(0);
CFeeRate minTxFee(DEFAULT_TRANSACTION_MINFEE);
CFeeRate fallbackFee(DEFAULT_FALLBACK_FEE);
CAmount maxTxFee = DEFAULT_TRANSACTION_MAXFEE;
unsigned int nTxConfirmTarget = DEFAULT_TX_CONFIRM_TARGET;
bool bSpendZeroConfChange = DEFAULT_SPEND_ZEROCONF_CHANGE;
bool fSendFreeTransactions = DEFAULT_SEND_FREE_TRANSACTIONS;
std::atomic<unsigned int> nWalletDbUpdateCount{0};
