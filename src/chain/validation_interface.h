// The validation event hub. Validation never calls the components that follow the chain: it
// raises events on g_signals, and every listener derives from CValidationInterface, overrides
// what it cares about and is registered here.
//
// Delivery is synchronous: a raise calls every registered listener, on the raiser's thread, in
// registration order, before it returns; a listener that throws ends the walk and the exception
// reaches the raiser. Each signal has its own mutex, taken to connect, disconnect and pick up the
// current connections, so listeners may come and go while other threads raise events. The hub
// takes no lock of its own and never cs_main; some raisers hold cs_main while listeners run, and
// such a listener must not wait for a thread that needs cs_main.
#ifndef ZORVANE_CHAIN_VALIDATION_INTERFACE_H
#define ZORVANE_CHAIN_VALIDATION_INTERFACE_H

#include "primitives/block.h"
#include "primitives/block_locator.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <memory>

class CBlockIndex;
class CConnman;
class CReserveScript;
class CValidationState;

// A listener. Every operation does nothing by default (UpdatedTransaction answers false). The
// hub does not own listeners: the owner keeps one alive until it has unregistered it.
class CValidationInterface
{
public:
    // A header was stored in the block index.
    virtual void AcceptedBlockHeader(const CBlockIndex* /*pindexNew*/) {}
    // The best known header changed.
    virtual void NotifyHeaderTip(const CBlockIndex* /*pindexNew*/, bool /*fInitialDownload*/) {}
    // The active chain's tip changed; pindexFork is where the new tip meets the old chain.
    virtual void UpdatedBlockTip(const CBlockIndex* /*pindexNew*/, const CBlockIndex* /*pindexFork*/,
                                 bool /*fInitialDownload*/)
    {
    }
    // A transaction entered the mempool (null block), was confirmed in pblock, or left the chain
    // or the mempool (null block).
    virtual void SyncTransaction(const CTransaction& /*tx*/, const CBlock* /*pblock*/) {}
    // A transaction's inputs became locked.
    virtual void NotifyTransactionLock(const CTransaction& /*tx*/) {}
    // The chain state was written; the locator of the active tip.
    virtual void SetBestChain(const CBlockLocator& /*locator*/) {}
    // A known transaction changed without new data.
    virtual bool UpdatedTransaction(const uint256& /*hash*/) { return false; }
    // An inventory item with this hash was announced or requested by a peer.
    virtual void Inventory(const uint256& /*hash*/) {}
    // A periodic chance to broadcast own transactions again.
    virtual void ResendWalletTransactions(int64_t /*nBestBlockTime*/, CConnman* /*connman*/) {}
    // The result of fully checking a block.
    virtual void BlockChecked(const CBlock& /*block*/, const CValidationState& /*state*/) {}
    // A miner needs a payout script: a listener fills coinbaseScript.
    virtual void GetScriptForMining(std::shared_ptr<CReserveScript>& /*coinbaseScript*/) {}
    // Start counting requests for this block hash (a block was just mined).
    virtual void ResetRequestCount(const uint256& /*hash*/) {}
    virtual ~CValidationInterface() = default;
};

// The hub: one signal per operation (note UpdatedTransaction before SetBestChain). Raise an
// event by calling the signal with its arguments.
struct CMainSignals {
    boost::signals2::signal<void(const CBlockIndex*)> AcceptedBlockHeader;
    boost::signals2::signal<void(const CBlockIndex*, bool)> NotifyHeaderTip;
    boost::signals2::signal<void(const CBlockIndex*, const CBlockIndex*, bool)> UpdatedBlockTip;
    boost::signals2::signal<void(const CTransaction&, const CBlock*)> SyncTransaction;
    boost::signals2::signal<void(const CTransaction&)> NotifyTransactionLock;
    // The answer of the last listener called; empty when none is connected.
    boost::signals2::signal<bool(const uint256&)> UpdatedTransaction;
    boost::signals2::signal<void(const CBlockLocator&)> SetBestChain;
    boost::signals2::signal<void(const uint256&)> Inventory;
    boost::signals2::signal<void(int64_t, CConnman*)> ResendWalletTransactions;
    boost::signals2::signal<void(const CBlock&, const CValidationState&)> BlockChecked;
    boost::signals2::signal<void(std::shared_ptr<CReserveScript>&)> GetScriptForMining;
    boost::signals2::signal<void(const uint256&)> ResetRequestCount;
};

// The one hub, alive from static initialisation to process exit.
extern CMainSignals g_signals;

CMainSignals& GetMainSignals();

// Connects each of the listener's twelve operations behind the connections already on its signal.
// Registering a listener twice makes it hear every event twice.
void RegisterValidationInterface(CValidationInterface* listener);
// Disconnects every connection of this listener, from the last signal to the first; a listener
// that is not registered is no error.
void UnregisterValidationInterface(CValidationInterface* listener);
// Disconnects everybody.
void UnregisterAllValidationInterfaces();

#endif // ZORVANE_CHAIN_VALIDATION_INTERFACE_H
