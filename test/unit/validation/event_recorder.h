// A validation listener and user-interface handlers that write down what the node announces,
// registered for the lifetime of the object.
#ifndef ZORVANE_TEST_UNIT_VALIDATION_EVENT_RECORDER_H
#define ZORVANE_TEST_UNIT_VALIDATION_EVENT_RECORDER_H

#include "chain/chain.h"
#include "chain/validation_interface.h"
#include "chain/validation_state.h"
#include "util/ui_interface.h"

#include <boost/signals2/connection.hpp>

#include <string>
#include <utility>
#include <vector>

namespace nodetest {

// Collects block, header and transaction announcements into public vectors, one per kind of event,
// so that a test can compare them after driving the node. Events arrive by two routes, the
// validation interface and the user-interface signals, and are kept apart even when both report a
// tip. Order is kept within a vector but not between vectors. Block index pointers are stored as
// received and do not own their entries.
class EventRecorder final : public CValidationInterface
{
public:
    struct Tip {
        const CBlockIndex* pindexNew;
        const CBlockIndex* pindexFork;
    };
    struct Checked {
        uint256 hash;
        bool fValid;
        std::string reason;
    };
    struct Sync {
        uint256 txid;
        bool fInBlock;
    };

    EventRecorder()
    {
        RegisterValidationInterface(this);
        // The handlers capture this object, so they must be disconnected before its vectors go
        // away.
        blockTip = uiInterface.NotifyBlockTip.connect(
            [this](bool, const CBlockIndex* pindex) { uiBlockTips.push_back(pindex); });
        headerTip = uiInterface.NotifyHeaderTip.connect(
            [this](bool, const CBlockIndex* pindex) { uiHeaderTips.push_back(pindex); });
    }
    ~EventRecorder() override
    {
        headerTip.disconnect();
        blockTip.disconnect();
        UnregisterValidationInterface(this);
    }
    // A copy would not be registered itself, and the signal handlers would still write to the
    // original object.
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    void AcceptedBlockHeader(const CBlockIndex* pindexNew) override { acceptedHeaders.push_back(pindexNew); }
    void NotifyHeaderTip(const CBlockIndex* pindexNew, bool) override { headerTips.push_back(pindexNew); }
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool) override
    {
        tips.push_back({pindexNew, pindexFork});
    }
    // A null block means the transaction was announced outside a block; only that fact is kept,
    // not the pointer.
    void SyncTransaction(const CTransaction& tx, const CBlock* pblock) override
    {
        syncs.push_back({tx.GetHash(), pblock != nullptr});
    }
    void BlockChecked(const CBlock& block, const CValidationState& state) override
    {
        checked.push_back({block.GetHash(), state.IsValid(), state.GetRejectReason()});
    }

    // Empties the records but leaves the registrations in place, so a test can drop the events of
    // its set-up and go on recording.
    void Clear()
    {
        acceptedHeaders.clear();
        headerTips.clear();
        tips.clear();
        syncs.clear();
        checked.clear();
        uiBlockTips.clear();
        uiHeaderTips.clear();
    }

    std::vector<const CBlockIndex*> acceptedHeaders;
    std::vector<const CBlockIndex*> headerTips;
    std::vector<Tip> tips;
    std::vector<Sync> syncs;
    std::vector<Checked> checked;
    std::vector<const CBlockIndex*> uiBlockTips;
    std::vector<const CBlockIndex*> uiHeaderTips;

private:
    boost::signals2::scoped_connection blockTip;
    boost::signals2::scoped_connection headerTip;
};

} // namespace nodetest

#endif // ZORVANE_TEST_UNIT_VALIDATION_EVENT_RECORDER_H
