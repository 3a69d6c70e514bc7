/*
 * Connects listeners to the signals of one process-wide hub and disconnects them again.
 * RegisterValidationInterface binds each operation of a listener to the signal of the same name,
 * and UnregisterValidationInterface builds the same bindings again to find those connections. A
 * new signal therefore has to be added to both lists and to UnregisterAllValidationInterfaces.
 * Since the signals are changed one after another, an event raised meanwhile on another thread may
 * find a listener connected to only some of them.
 */
#include "chain/validation_interface.h"

#include <boost/bind/bind.hpp>

using namespace boost::placeholders;

// The order of static initialisation across source files is not fixed, so a static initialiser
// elsewhere may run before this object is constructed and should not register listeners.
CMainSignals g_signals;

CMainSignals& GetMainSignals() { return g_signals; }

// Connections are bound calls (operation, listener); disconnecting by the same bound call finds
// every connection of that listener, however often it was registered.
void RegisterValidationInterface(CValidationInterface* listener)
{
    // The method is named through the base class but called virtually, so the listener's override
    // runs. The binding stores the bare pointer and does not keep the listener alive.
    g_signals.AcceptedBlockHeader.connect(boost::bind(&CValidationInterface::AcceptedBlockHeader, listener, _1));
    g_signals.NotifyHeaderTip.connect(boost::bind(&CValidationInterface::NotifyHeaderTip, listener, _1, _2));
    // The placeholders pass the signal's arguments on in order. They are part of the bound call,
    // so the matching disconnect must repeat them.
    g_signals.UpdatedBlockTip.connect(boost::bind(&CValidationInterface::UpdatedBlockTip, listener, _1, _2, _3));
    g_signals.SyncTransaction.connect(boost::bind(&CValidationInterface::SyncTransaction, listener, _1, _2));
    g_signals.NotifyTransactionLock.connect(boost::bind(&CValidationInterface::NotifyTransactionLock, listener, _1));
    g_signals.UpdatedTransaction.connect(boost::bind(&CValidationInterface::UpdatedTransaction, listener, _1));
    g_signals.SetBestChain.connect(boost::bind(&CValidationInterface::SetBestChain, listener, _1));
    g_signals.Inventory.connect(boost::bind(&CValidationInterface::Inventory, listener, _1));
    g_signals.ResendWalletTransactions.connect(
        boost::bind(&CValidationInterface::ResendWalletTransactions, listener, _1, _2));
    g_signals.BlockChecked.connect(boost::bind(&CValidationInterface::BlockChecked, listener, _1, _2));
    g_signals.GetScriptForMining.connect(boost::bind(&CValidationInterface::GetScriptForMining, listener, _1));
    g_signals.ResetRequestCount.connect(boost::bind(&CValidationInterface::ResetRequestCount, listener, _1));
}

// Disconnecting does not wait for a call already running on another thread. The owner must make
// sure that no such call is still in progress before it destroys the listener.
void UnregisterValidationInterface(CValidationInterface* listener)
{
    // A binding that differs from the registered one in method, listener or placeholders would
    // match nothing, and the old connection would stay with its pointer to the listener.
    g_signals.ResetRequestCount.disconnect(boost::bind(&CValidationInterface::ResetRequestCount, listener, _1));
    g_signals.GetScriptForMining.disconnect(boost::bind(&CValidationInterface::GetScriptForMining, listener, _1));
    g_signals.BlockChecked.disconnect(boost::bind(&CValidationInterface::BlockChecked, listener, _1, _2));
    g_signals.ResendWalletTransactions.disconnect(
        boost::bind(&CValidationInterface::ResendWalletTransactions, listener, _1, _2));
    g_signals.Inventory.disconnect(boost::bind(&CValidationInterface::Inventory, listener, _1));
    g_signals.SetBestChain.disconnect(boost::bind(&CValidationInterface::SetBestChain, listener, _1));
    g_signals.UpdatedTransaction.disconnect(boost::bind(&CValidationInterface::UpdatedTransaction, listener, _1));
    g_signals.NotifyTransactionLock.disconnect(
        boost::bind(&CValidationInterface::NotifyTransactionLock, listener, _1));
    g_signals.SyncTransaction.disconnect(boost::bind(&CValidationInterface::SyncTransaction, listener, _1, _2));
    g_signals.UpdatedBlockTip.disconnect(boost::bind(&CValidationInterface::UpdatedBlockTip, listener, _1, _2, _3));
    g_signals.NotifyHeaderTip.disconnect(boost::bind(&CValidationInterface::NotifyHeaderTip, listener, _1, _2));
    g_signals.AcceptedBlockHeader.disconnect(boost::bind(&CValidationInterface::AcceptedBlockHeader, listener, _1));
}

// Needs no listener pointers, because it empties each signal as a whole. That also drops slots
// connected to g_signals directly, without RegisterValidationInterface.
void UnregisterAllValidationInterfaces()
{
    g_signals.ResetRequestCount.disconnect_all_slots();
    g_signals.GetScriptForMining.disconnect_all_slots();
    g_signals.BlockChecked.disconnect_all_slots();
    g_signals.ResendWalletTransactions.disconnect_all_slots();
    g_signals.Inventory.disconnect_all_slots();
    g_signals.SetBestChain.disconnect_all_slots();
    g_signals.UpdatedTransaction.disconnect_all_slots();
    g_signals.NotifyTransactionLock.disconnect_all_slots();
    g_signals.SyncTransaction.disconnect_all_slots();
    g_signals.UpdatedBlockTip.disconnect_all_slots();
    g_signals.NotifyHeaderTip.disconnect_all_slots();
    g_signals.AcceptedBlockHeader.disconnect_all_slots();
}
