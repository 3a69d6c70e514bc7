// A base for the layers that each answer some of the synchronisation tracker's questions: every
// call goes to the sources installed before, unless the subclass answers it itself. A layer
// installs itself with SetSyncDataSources(std::make_shared<Mine>(GetSyncDataSources())).
#ifndef ZORVANE_MASTERNODE_FORWARDING_SYNC_DATA_SOURCES_H
#define ZORVANE_MASTERNODE_FORWARDING_SYNC_DATA_SOURCES_H

#include "masternode/sync_data_sources.h"

#include <memory>
#include <utility>

class CForwardingSyncDataSources : public CSyncDataSources
{
public:
    explicit CForwardingSyncDataSources(std::shared_ptr<CSyncDataSources> next) : next(std::move(next)) {}

    void NxegUpdate(CNode* pnode, CConnman& connman) override { next->NxegUpdate(pnode, connman); }
    int CountMasternodesAtLeast(int nProtocolVersion) const override
    {
        return next->CountMasternodesAtLeast(nProtocolVersion);
    }
    int MinPaymentProtocol() const override { return next->MinPaymentProtocol(); }
    int PaymentStorageLimit() const override { return next->PaymentStorageLimit(); }
    bool HasEnoughPaymentData() const override { return next->HasEnoughPaymentData(); }
    void SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman) override
    {
        next->SyncLowDataPaymentBlocks(pnode, connman);
    }
    int RequestObjectVotesFromPeer(CNode* pnode, CConnman& connman) override
    {
        return next->RequestObjectVotesFromPeer(pnode, connman);
    }
    int GetKnownVoteCount() const override { return next->GetKnownVoteCount(); }
    void ManageLocalMasternode(CConnman& connman) override { next->ManageLocalMasternode(connman); }

protected:
    const std::shared_ptr<CSyncDataSources> next;
};

#endif // ZORVANE_MASTERNODE_FORWARDING_SYNC_DATA_SOURCES_H
