// What the synchronisation tracker asks of the masternode list, the payment store and governance
// while it fetches their data from peers, behind one replaceable interface.
//
// The defaults are the answers of a node whose list, payment store and governance store are
// empty: the list is asked for with the bare "nxeg" request, no masternode is counted, payments
// never have enough data, and no governance vote is known or still to ask for. The layers install
// their own implementation at start-up, before the maintenance thread runs.
#ifndef ZORVANE_MASTERNODE_SYNC_DATA_SOURCES_H
#define ZORVANE_MASTERNODE_SYNC_DATA_SOURCES_H

#include <memory>

class CConnman;
class CNode;

class CSyncDataSources
{
public:
    virtual ~CSyncDataSources() = default;

    // Asks the peer for the whole masternode list. Default: "nxeg" with the empty input.
    virtual void NxegUpdate(CNode* pnode, CConnman& connman);
    // Masternodes of at least the protocol (-1: the minimum payment protocol). Default: 0.
    virtual int CountMasternodesAtLeast(int nProtocolVersion) const;
    // The lowest protocol paid: 70208 while SPORK_10_MASTERNODE_PAY_UPDATED_NODES is active, else
    // 70206.
    virtual int MinPaymentProtocol() const;
    // How many blocks of payment votes the store keeps (the "mnget" count). Default: 0, as an
    // empty list gives.
    virtual int PaymentStorageLimit() const;
    // The payment store holds enough votes to judge payments. Default: false.
    virtual bool HasEnoughPaymentData() const;
    // Asks the peer for the votes of blocks with too few. Default: nothing to ask.
    virtual void SyncLowDataPaymentBlocks(CNode* pnode, CConnman& connman);
    // Asks the peer for the votes of known governance objects; how many objects are still to ask
    // about. Default: 0.
    virtual int RequestObjectVotesFromPeer(CNode* pnode, CConnman& connman);
    // Governance votes known. Default: 0.
    virtual int GetKnownVoteCount() const;
    // The synchronisation just finished: the local masternode manages its state. Called without
    // the tracker's lock. Default: nothing.
    virtual void ManageLocalMasternode(CConnman& connman);
};

// Installs the layers' implementation; null brings back the defaults. Thread-safe.
void SetSyncDataSources(std::shared_ptr<CSyncDataSources> sources);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CSyncDataSources> GetSyncDataSources();

#endif // ZORVANE_MASTERNODE_SYNC_DATA_SOURCES_H
