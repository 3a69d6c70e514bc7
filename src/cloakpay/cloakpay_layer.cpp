/*
 * Connects the node's message, broadcast, tip, wallet and display seams to the global mixing
 * client, the mixing server and the store of broadcast transactions. InstallCloakPayLayer fills
 * the seams once; afterwards control comes in through them, and the small adapters here hold no
 * state of their own. A stored broadcast goes in through the hook class and comes back out through
 * FindStoredBroadcast. The pool view turns server or client data into the plain answers the mixing
 * commands show.
 */
#include "cloakpay/cloakpay_layer.h"

#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/cloakpay_server.h"
#include "masternode/mixing_peer_query.h"
#include "masternode/mixing_pool_view.h"
#include "masternode/tip_subscribers.h"
#include "net/relay_payload_sources.h"
#include "p2p/extension_handlers.h"
#include "p2p/forwarding_mixing_broadcast_hooks.h"
#include "wallet/mixing_client_hooks.h"
#include "wallet/mixing_client_settings.h"

#include <memory>

namespace {

// The masternode list answers the rest.
class CCloakPayStoreHooks : public CForwardingMixingBroadcastHooks
{
public:
    using CForwardingMixingBroadcastHooks::CForwardingMixingBroadcastHooks;

    // Does not call on to the wrapped hooks, so storing a broadcast ends in CCloakPay, where
    // FindStoredBroadcast looks it up later.
    void StoreNXTX(const CNocmixBroadcastTx& nxtx) override { CCloakPay::StoreNXTX(nxtx); }
};

// What the mixing commands show of the server (on a masternode) or the client, and the client's
// step of automatic mixing.
class CCloakPayPoolView : public CMixingPoolView
{
public:
    // One GetInfo call fills the whole answer, so the name and both counts come from the same
    // reading.
    CMixingPoolState PoolState(bool fServer) const override
    {
        const CMixingServerInfo info = fServer ? mixingServer.GetInfo() : mixingClient.GetInfo();
        CMixingPoolState state;
        state.strStateName = info.strState;
        state.nQueueCount = static_cast<int>(info.nQueues);
        state.nEntriesCount = static_cast<int>(info.nEntries);
        return state;
    }
    bool IsMultiSession() const override { return mixingClientSettings.fCloakPayMultiSession.load(); }
    std::string ClientStatusText() const override { return mixingClient.StatusText(); }
    bool CurrentMixingMasternode(CMasternodeInfo& infoRet) const override
    {
        // infoRet is overwritten even when the result is false, so callers must test the result
        // before using it.
        infoRet = mixingClient.CurrentMixingMasternode();
        return infoRet.fValid;
    }
    void ResetMixing() override { mixingClient.ResetMixing(); }
    bool DoAutomaticDenominating(CConnman* connman) override
    {
        // The null test must stand first: the client takes a reference, and the short circuit
        // keeps a null pointer from being dereferenced.
        return connman != nullptr && mixingClient.DoAutomaticDenominating(*connman);
    }
};

// With a null payload this only tests for presence; otherwise the transaction is appended to the
// stream, and only when it was found.
bool FindStoredBroadcast(const uint256& txHash, CDataStream* payload)
{
    const CNocmixBroadcastTx nxtx = CCloakPay::FindNXTX(txHash);
    if (!nxtx.IsSet()) return false;
    if (payload != nullptr) *payload << nxtx;
    return true;
}

} // namespace

void InstallCloakPayLayer()
{
    SetExtensionMessageHandler(ExtensionHandler::MIXING_CLIENT,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   mixingClient.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    SetExtensionMessageHandler(ExtensionHandler::MIXING_SERVER,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   mixingServer.ProcessMessage(pfrom, strCommand, vRecv, connman);
                               });
    // The current hooks are fetched before the new ones replace them, so the wrapper keeps
    // forwarding what it does not override.
    SetMixingBroadcastHooks(std::make_shared<CCloakPayStoreHooks>(GetMixingBroadcastHooks()));
    SetMixingBroadcastLookup(FindStoredBroadcast);
    SetTipSubscriber(TipSubscriber::MIXING,
                     [](const CBlockIndex* pindexNew, CConnman*) { CCloakPay::NotifyBlockTip(pindexNew); });
    SetTipSubscriber(TipSubscriber::MIXING_CLIENT,
                     [](const CBlockIndex* pindexNew, CConnman*) { mixingClient.UpdatedBlockTip(pindexNew); });
    // The height has its own subscriber beside the tip step above; this one only stores the number
    // in the client.
    SetTipHeightSubscriber(TipSubscriber::MIXING_CLIENT,
                           [](int nHeight) { mixingClient.nCachedBlockHeight = nHeight; });
    SetMixingPoolView(std::make_shared<CCloakPayPoolView>());
    SetClearSkippedDenominationsHook([] { mixingClient.ClearSkippedDenominations(); });
    SetCurrentMixingPeerQuery([](const CNode* pnode) { return mixingClient.IsCurrentMixingPeer(pnode); });
    // The store's part of the mixing client's transaction events.
    SetTransactionSubscriber(TransactionSubscriber::MIXING_CLIENT, CCloakPay::UpdateNXTXConfirmation);
}
