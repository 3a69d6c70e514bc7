// "gobject check", "prepare", "submit" and "deserialize": a proposal's data checked, its collateral
// paid from the wallet, an object handed to the store and the network, and data shown as JSON.
// Every check runs before the wallet commits or the store receives anything.
#include "governance/rpc_gobject.h"

#include "chain/chainstate_globals.h"
#include "governance/governance_manager.h"
#include "governance/governance_object.h"
#include "governance/proposal_validator.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"
#include "util/adjusted_time.h"
#include "util/format.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "wallet/reserve_key.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"

#include <boost/lexical_cast.hpp>

#include <string>
#include <vector>

namespace {

const char* const SUBMIT_USAGE = "gobject submit <parent-hash> <revision> <time> <data-hex> <fee-txid>";

// Throws -8 with the validator's messages when the proposal data is refused.
void CheckProposalData(const std::string& strDataHex)
{
    CProposalJsonValidator validator(strDataHex);
    if (!validator.Validate()) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid proposal data, error messages:" + validator.GetErrorMessages());
    }
}

// params[index] as the data hex of an object. Throws -8 when it is longer than a peer or the store
// reads back, so that nothing is paid for or stored that the network refuses.
const std::string& DataHexParam(const UniValue& params, size_t index)
{
    const std::string& strDataHex = StringParam(params, index);
    if (strDataHex.size() > MAX_GOVERNANCE_OBJECT_DATA_SIZE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           FormatToString("Governance object data is too long: %u characters of hex, at most %u",
                                          strDataHex.size(), MAX_GOVERNANCE_OBJECT_DATA_SIZE));
    }
    return strDataHex;
}

// The object of parameters 1..4 (parent hash, revision, time, data hex) with the collateral hash.
// Throws ParseHashV's -8, the strict conversion's failure or DataHexParam's -8.
CGovernanceObject ObjectFromParams(const UniValue& params, const uint256& hashCollateral)
{
    const std::string& strParent = StringParam(params, 1);
    const uint256 hashParent = strParent == "0" ? uint256() : ParseHashV(params[1], "parent object hash, parameter 2");
    const int32_t nRevision = boost::lexical_cast<int32_t>(StringParam(params, 2));
    const int64_t nTime = boost::lexical_cast<int32_t>(StringParam(params, 3));
    return CGovernanceObject(hashParent, nRevision, nTime, hashCollateral, DataHexParam(params, 4));
}

[[noreturn]] void ThrowInvalidObject(const std::string& strHash, const std::string& strError)
{
    throw JSONRPCError(RPC_INTERNAL_ERROR, "Governance object is not valid - " + strHash + " - " + strError);
}

} // namespace

UniValue GObjectCheck(const UniValue& params)
{
    CheckUsage(params, 2, 2, "gobject check <data-hex>");
    const std::string& strDataHex = DataHexParam(params, 1);
    const CGovernanceObject govobj(uint256(), 1, GetNetworkAdjustedTime(), uint256(), strDataHex);
    if (govobj.GetObjectType() != GOVERNANCE_OBJECT_PROPOSAL) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Invalid object type, only proposals can be validated");
    }
    CheckProposalData(strDataHex);
    UniValue result(UniValue::VOBJ);
    result.pushKV("Object status", "OK");
    return result;
}

UniValue GObjectPrepare(const UniValue& params)
{
    CheckWalletAvailable(false);
    CheckUsage(params, 5, 5, "gobject prepare <parent-hash> <revision> <time> <data-hex>");
    const CGovernanceObject govobj = ObjectFromParams(params, uint256());
    const int32_t nType = govobj.GetObjectType();
    if (nType == GOVERNANCE_OBJECT_PROPOSAL) CheckProposalData(govobj.GetDataAsHex());
    if (nType == GOVERNANCE_OBJECT_TRIGGER || nType == GOVERNANCE_OBJECT_WATCHDOG) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           "Trigger and watchdog objects need not be prepared (however only masternodes can create them)");
    }
    {
        LOCK(cs_main);
        std::string strError;
        if (!govobj.CheckLocally(strError, false)) ThrowInvalidObject(govobj.ComputeHash().ToString(), strError);
    }

    // One reservation from creation to commit, so that the commit keeps the change key it used.
    CReserveKey reservekey(pwalletMain.get());
    CWalletTx wtx;
    if (!pwalletMain->GetBudgetSystemCollateralTX(wtx, reservekey, govobj.ComputeHash(), govobj.GetMinCollateralFee(),
                                                  false)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Error making collateral transaction for governance object. Please "
                                               "check your wallet balance and make sure your wallet is unlocked.");
    }
    // A transaction the pool refuses stays in the wallet; the caller must not take its id for a
    // collateral the network will see.
    CheckCommitted(pwalletMain->CommitTransaction(wtx, reservekey, g_connman.get(), "tx"));
    return wtx.GetHash().ToString();
}

UniValue GObjectSubmit(const UniValue& params)
{
    CheckUsage(params, 5, 6, SUBMIT_USAGE);
    if (!IsBlockchainSynced()) {
        throw JSONRPCError(RPC_CLIENT_IN_INITIAL_DOWNLOAD,
                           "Must wait for client to sync with masternode network. Try again in a minute or so.");
    }
    const COutPoint outpointLocal = localMasternode.Outpoint();
    const bool fMasternodeListed = masternodeRegistry.Contains(outpointLocal);
    const uint256 hashFee = params.size() == 6 ? HashParam(params, 5, "fee-txid, parameter 6") : uint256();
    CGovernanceObject govobj = ObjectFromParams(params, hashFee);

    const int32_t nType = govobj.GetObjectType();
    if (nType == GOVERNANCE_OBJECT_PROPOSAL) {
        CheckProposalData(govobj.GetDataAsHex());
    } else if (nType == GOVERNANCE_OBJECT_TRIGGER || nType == GOVERNANCE_OBJECT_WATCHDOG) {
        if (!fMasternodeListed) {
            LogPrintf("gobject(submit) -- Object submission rejected because node is not a masternode\n");
            throw JSONRPCError(RPC_INVALID_PARAMETER, "Only valid masternodes can submit this type of object");
        }
        govobj.SetMasternodeInput(outpointLocal);
        govobj.Sign(localMasternode.Key(), localMasternode.PubKey());
    }
    if (nType != GOVERNANCE_OBJECT_TRIGGER && nType != GOVERNANCE_OBJECT_WATCHDOG && params.size() != 6) {
        LogPrintf("gobject(submit) -- Object submission rejected because fee tx not provided\n");
        throw JSONRPCError(RPC_INVALID_PARAMETER, "The fee-txid parameter must be included to submit this type of object");
    }

    const std::string strHash = govobj.ComputeHash().ToString();
    std::string strError;
    bool fMissingMasternode = false;
    bool fMissingConfirmations = false;
    bool fValid = false;
    {
        LOCK(cs_main);
        fValid = govobj.CheckLocally(strError, fMissingMasternode, fMissingConfirmations, true);
    }
    if (!fValid && !fMissingConfirmations) {
        LogPrintf("gobject(submit) -- Object submission rejected because object is not valid - hash = %s, "
                  "strError = %s\n",
                  strHash, strError);
        ThrowInvalidObject(strHash, strError);
    }
    if (!governance.MasternodeRateCheck(govobj, false)) {
        LogPrintf("gobject(submit) -- Object submission rejected because of rate check failure - hash = %s\n", strHash);
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Object creation rate limit exceeded");
    }

    CConnman& connman = RequireConnman();
    LogPrintf("gobject(submit) -- Adding locally created governance object - %s\n", strHash);
    if (fMissingConfirmations) {
        governance.PostponeObject(govobj);
        govobj.Relay(connman);
    } else {
        governance.AddGovernanceObject(govobj, connman);
    }
    return strHash;
}

UniValue GObjectDeserialize(const UniValue& params)
{
    CheckUsage(params, 2, 2, "gobject deserialize <data-hex>");
    const std::vector<unsigned char> vchData = ParseHex(StringParam(params, 1));
    const std::string strData(vchData.begin(), vchData.end());
    UniValue value;
    // A text that is no JSON shows what the reader left (null for most).
    value.read(strData.c_str());
    return value.write();
}
