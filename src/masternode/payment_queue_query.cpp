// The masternode commands' view of the payment queue and of the entries' last payments.
#include "masternode/payment_queue_query.h"

#include "masternode/masternode_man.h"

bool NextMasternodeInQueueForPayment(int nBlockHeight, bool fFilterSigTime, int& nCountRet,
                                     CMasternodeInfo& infoRet)
{
    return masternodeRegistry.GetNextMasternodeInQueueForPayment(nBlockHeight, fFilterSigTime, nCountRet, infoRet);
}

void RefreshLastPaid(const CBlockIndex* pindexTip)
{
    masternodeRegistry.RefreshLastPaid(pindexTip);
}
