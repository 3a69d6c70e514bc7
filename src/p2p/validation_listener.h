// The peer logic's listener on the validation event hub. When the active tip moves it tells the
// connection manager the new height and queues the new blocks for announcement to the peers that
// are not far behind; when a block a peer supplied turns out invalid it queues a reject for that
// peer and raises its ban score. Beside it live the filter of recently rejected transactions and
// the map of who supplied which block.
//
// Start-up creates one listener, owns it through its own type, registers it with the hub and
// then connects the node signals; shutdown unregisters and frees it.
#ifndef ZORVANE_P2P_VALIDATION_LISTENER_H
#define ZORVANE_P2P_VALIDATION_LISTENER_H

#include "chain/validation_interface.h"
#include "net/node.h"
#include "net/rolling_bloom_filter.h"
#include "serialize/uint256.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class CConnman;

// The most block hashes queued for announcement per tip change.
inline constexpr int BLOCK_ANNOUNCE_LIMIT = 8;
// Peers that announced a starting height more than this far below a new tip hear nothing of it:
// they are still downloading.
inline constexpr int64_t BLOCK_ANNOUNCE_HEIGHT_MARGIN = 2000;

// Hashes of transactions the pool recently refused, valid for the tip hashRejectsTip; created by
// the listener's constructor. Guarded by cs_main.
extern std::unique_ptr<CRollingBloomFilter> recentRejects;
extern uint256 hashRejectsTip;
// Block hash to the peer that supplied the block, from its arrival to its check. Guarded by
// cs_main.
extern std::map<uint256, NodeId> mapBlockSources;
// Seconds: when the active tip last changed; 0 before it ever did.
extern std::atomic<int64_t> nTimeLastTipUpdate;

class PeerLogicValidation : public CValidationInterface
{
public:
    // connmanIn must outlive the listener. Replaces recentRejects with a new, empty filter.
    explicit PeerLogicValidation(CConnman* connmanIn);
    PeerLogicValidation(const PeerLogicValidation&) = delete;
    PeerLogicValidation& operator=(const PeerLogicValidation&) = delete;

    // Sets the manager's best height; outside initial download, queues up to
    // BLOCK_ANNOUNCE_LIMIT hashes from pindexFork (exclusive; null for none) up to pindexNew,
    // oldest first, on every fully connected node whose announced starting height is within the
    // margin (-1, unknown, counts as 0); records the time. Takes cs_vNodes and each node's
    // cs_inventory, not cs_main.
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload) override;
    // An invalid block with a known supplier still connected: queues a reject (reason cut to
    // MAX_REJECT_REASON_LENGTH) and adds the state's score. The block leaves mapBlockSources
    // either way. Takes cs_main. A reject code that is not a wire code stops the program.
    void BlockChecked(const CBlock& block, const CValidationState& state) override;

private:
    CConnman* connman;
};

#endif // ZORVANE_P2P_VALIDATION_LISTENER_H
