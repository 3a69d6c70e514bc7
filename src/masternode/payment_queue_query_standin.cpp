// Until the payment store lands: the winner is the best-ranked enabled masternode of at least the
// paid protocol for the block the queue scores against (101 below the height), and last payments
// stay as the entries carry them.
#include "masternode/payment_queue_query.h"

#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"

#include <utility>
#include <vector>

namespace {

constexpr int QUEUE_SCORE_BLOCK_DEPTH = 101;

} // namespace

bool NextMasternodeInQueueForPayment(int nBlockHeight, bool, int& nCountRet, CMasternodeInfo& infoRet)
{
    nCountRet = 0;
    infoRet = CMasternodeInfo();
    const int nScoreHeight = nBlockHeight - QUEUE_SCORE_BLOCK_DEPTH;
    if (nScoreHeight < 0) return false; // -1 would name the tip
    std::vector<std::pair<int, CMasternode>> vecRanks;
    if (!masternodeRegistry.GetMasternodeRanks(vecRanks, nScoreHeight, MinPaymentProtocol()))
        return false;
    for (const auto& ranked : vecRanks) {
        const CMasternode& mn = ranked.second;
        if (mn.nState != MASTERNODE_ENABLED) continue;
        if (nCountRet++ == 0) infoRet = mn.InfoCopy();
    }
    return infoRet.fValid;
}

void RefreshLastPaid(const CBlockIndex*) {}
