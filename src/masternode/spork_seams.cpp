#include "masternode/rpc_masternode_commands.h"
#include "masternode/spork_manager.h"
#include "masternode/sporks_and_sync.h"

#include "chain/masternode_hooks.h"
#include "chain/spork_defaults.h"
#include "p2p/extension_handlers.h"
#include "p2p/inventory_payloads.h"
#include "p2p/inventory_stores.h"

#include <memory>
#include <utility>

namespace {

// Validation's spork questions; everything else keeps the answers of a node with an empty list.
class CSporkValidationHooks : public CMasternodeLayerHooks
{
public:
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
class CSporkInventoryStores : public CInventoryStores
{
public:
    explicit CSporkInventoryStores(std::shared_ptr<CInventoryStores> next) : next(std::move(next)) {}

    bool KnowsSpork(const uint256& hash) const override { return sporkRegistry.HasSporkMessage(hash); }
    bool KnowsHash(const uint256& hash) const override { return next->KnowsHash(hash); }
    bool KnowsPaymentVote(const uint256& hash) const override { return next->KnowsPaymentVote(hash); }
    bool HasPayeesForHeight(int nHeight) const override { return next->HasPayeesForHeight(nHeight); }
    bool KnowsAnnouncement(const uint256& hash) const override { return next->KnowsAnnouncement(hash); }
    bool KnowsPing(const uint256& hash) const override { return next->KnowsPing(hash); }
    bool KnowsVerification(const uint256& hash) const override { return next->KnowsVerification(hash); }
    bool IsUnderRecovery(const uint256& hash) const override { return next->IsUnderRecovery(hash); }
    bool ConfirmInventoryRequest(const CInv& inv) override { return next->ConfirmInventoryRequest(inv); }

private:
    std::shared_ptr<CInventoryStores> next;
};

// The spork messages served on request; the earlier payloads serve the rest.
class CSporkInventoryPayloads : public CInventoryPayloads
{
public:
    explicit CSporkInventoryPayloads(std::shared_ptr<CInventoryPayloads> next) : next(std::move(next)) {}

    bool CopySporkMessage(const uint256& hash, CDataStream& payload) const override
    {
        return sporkRegistry.CopySporkMessage(hash, payload);
    }
    bool CopySignedPaymentVote(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySignedPaymentVote(hash, payload);
    }
    bool CopyPaymentBlockVotes(int nHeight, std::vector<CDataStream>& votes) const override
    {
        return next->CopyPaymentBlockVotes(nHeight, votes);
    }
    bool CopySeenAnnouncement(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenAnnouncement(hash, payload);
    }
    bool CopySeenPing(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenPing(hash, payload);
    }
    bool CopySeenVerification(const uint256& hash, CDataStream& payload) const override
    {
        return next->CopySeenVerification(hash, payload);
    }
    bool KnowsObjectHash(const uint256& hash) const override { return next->KnowsObjectHash(hash); }
    bool SerializeObjectByHash(const uint256& hash, CDataStream& payload) const override
    {
        return next->SerializeObjectByHash(hash, payload);
    }
    bool KnowsVoteHash(const uint256& hash) const override { return next->KnowsVoteHash(hash); }
    bool SerializeVoteByHash(const uint256& hash, CDataStream& payload) const override
    {
        return next->SerializeVoteByHash(hash, payload);
    }

private:
    std::shared_ptr<CInventoryPayloads> next;
};

} // namespace

void InstallSporkSeams()
{
    SetMasternodeLayerHooks(std::make_shared<CSporkValidationHooks>());
    SetInventoryStores(std::make_shared<CSporkInventoryStores>(GetInventoryStores()));
    SetInventoryPayloads(std::make_shared<CSporkInventoryPayloads>(GetInventoryPayloads()));
    SetExtensionMessageHandler(ExtensionHandler::SPORKS,
                               [](CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman) {
                                   sporkRegistry.ProcessSpork(pfrom, strCommand, vRecv, connman);
                               });
    BindSporkRPCCommand();
}
