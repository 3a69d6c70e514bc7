// The masternode the payment queue names for a block height, and the refresh of every entry's
// last payment, as the masternode commands show them ("masternode current", "winner", "count",
// "masternodelist full"/"lastpaidtime"/"lastpaidblock").
#ifndef ZORVANE_MASTERNODE_PAYMENT_QUEUE_QUERY_H
#define ZORVANE_MASTERNODE_PAYMENT_QUEUE_QUERY_H

#include "masternode/masternode_entry.h"

class CBlockIndex;

// True with the chosen masternode's record when one is due for payment at nBlockHeight;
// nCountRet is the number that qualified. Takes cs_main, then the list's lock.
bool NextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                     CMasternodeInfo& infoRet);

// Brings every entry's last-paid block and time up to the tip (null: nothing). Takes the list's
// lock.
void RefreshLastPaid(const CBlockIndex* pindexTip);

#endif // ZORVANE_MASTERNODE_PAYMENT_QUEUE_QUERY_H
