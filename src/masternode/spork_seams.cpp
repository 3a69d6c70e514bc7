#include "masternode/rpc_masternode_commands.h"
#include "masternode/spork_manager.h"
#include "masternode/sporks_and_sync.h"

#include "chain/forwarding_masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "p2p/extension_handlers.h"
#include "p2p/forwarding_inventory_payloads.h"
#include "p2p/forwarding_inventory_stores.h"

#include <memory>

namespace {

// Validation's spork questions; the hooks installed before answer the rest.
class CSporkValidationHooks : public CForwardingMasternodeLayerHooks
{
public:
    using CForwardingMasternodeLayerHooks::CForwardingMasternodeLayerHooks;

    bool IsSporkActive(int nSporkID) const override { return sporkRegistry.IsSporkActive(nSporkID); }
    int64_t GetSporkValue(int nSporkID) const override
    {
        // The hook's contract: an id outside the table reads as off.
        int64_t nBuiltIn = 0;
        if (!GetBuiltInSporkValue(nSporkID, nBuiltIn)) return SPORK_VALUE_OFF;
        return sporkRegistry.GetSporkValue(nSporkID);
    }
};

// The spork store's answer to announced items; the earlier stores answer the rest.
class CSporkInventoryStores : public CForwardingInventoryStores
{
public:
    using CForwardingInventoryStores::CForwardingInventoryStores;

    bool KnowsSpork(const uint256& hash) const override { return sporkRegistry.HasSporkMessage(hash); }
};

// The spork messages served on request; the earlier payloads serve the rest.
class CSporkInventoryPayloads : public CForwardingInventoryPayloads
{
public:
    using CForwardingInventoryPayloads::CForwardingInventoryPayloads;

    bool CopySporkMessage(const uint256& hash, CDataStream& payload) const override
    {
        return sporkRegistry.CopySporkMessage(hash, payload);
    }
};

} // namespace

void InstallSporkSeams()
{
    SetMasternodeLayerHooks(std::make_shared<CSporkValidationHooks>(GetMasternodeLayerHooks()));
    SetInventoryStores(std::make_shared<CSporkInventoryStores>(GetInventoryStores()));
    SetInventoryPayloads(std::make_shared<CSporkInventoryPayloads>(GetInventoryPayloads()));
    SetExtensionMessageHandler(ExtensionHandler::SPORKS,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   sporkRegistry.ProcessSpork(pfrom, strCommand, vRecv, connman);
                               });
    BindSporkRPCCommand();
}
