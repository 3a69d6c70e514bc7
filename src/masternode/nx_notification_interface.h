// The masternode layer's listener of the validation event hub: new headers and tips go to the
// synchronisation tracker, the larger-block flag (net/larger_blocks.h) follows the tip, and tips
// outside initial download and transaction events go on to the managers (tip_subscribers.h).
#ifndef ZORVANE_MASTERNODE_NX_NOTIFICATION_INTERFACE_H
#define ZORVANE_MASTERNODE_NX_NOTIFICATION_INTERFACE_H

#include "chain/validation_interface.h"

class CConnman;

class CNXNotificationInterface : public CValidationInterface
{
public:
    // connman (may be null in tests) must outlive the listener.
    explicit CNXNotificationInterface(CConnman* connmanIn) : connman(connmanIn) {}

    void AcceptedBlockHeader(const CBlockIndex* pindexNew) override;
    void NotifyHeaderTip(const CBlockIndex* pindexNew, bool fInitialDownload) override;
    // Nothing when the tip is the fork point (blocks were only disconnected). Takes cs_main
    // briefly for the best header and the deployment state; the tracker and the managers are
    // called without it.
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload) override;
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) override;

    // The active tip, with no fork point, under cs_main for the whole call.
    void SendInitialTip();

private:
    CConnman* connman;
};

#endif // ZORVANE_MASTERNODE_NX_NOTIFICATION_INTERFACE_H
