// "masternodebroadcast": announcements of the configured masternodes signed without the chain
// being synced, carried as hex to another node, decoded and relayed there.
#include "masternode/rpc_masternode_commands.h"

#include "chain/chain_settings.h"
#include "masternode/masternode_broadcast_hex.h"
#include "masternode/masternode_list_text.h"
#include "masternode/masternode_man.h"
#include "masternode/rpc_masternode_util.h"
#include "net/connman.h"
#include "rpc/protocol.h"
#include "textforms/base58_address.h"
#include "util/format.h"
#include "util/strencodings.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const MASTERNODEBROADCAST_USAGE =
    "masternodebroadcast \"command\"...\n"
    "Set of commands to create and relay masternode broadcast messages\n"
    "\n"
    "Arguments:\n"
    "1. \"command\"        (string or set of strings, required) The command to execute\n"
    "\n"
    "Available commands:\n"
    "  create-alias  - Create single remote masternode broadcast message by assigned alias configured in masternode.conf\n"
    "  create-all    - Create remote masternode broadcast messages for all masternodes configured in masternode.conf\n"
    "  decode        - Decode masternode broadcast message\n"
    "  relay         - Relay masternode broadcast message to the network\n";

const char* const RELAY_USAGE = "masternodebroadcast relay \"hexstring\" ( fast )\n"
                                "\n"
                                "Arguments:\n"
                                "1. \"hex\"      (string, required) Broadcast messages hex string\n"
                                "2. fast       (string, optional) If none, using safe method\n";

const char* const SIGNATURE_FAILED = "Masternode broadcast signature verification failed";

// "Successfully <done> broadcast messages for N masternodes, failed to <do> M, total N+M".
std::string OverallText(const char* pszDone, const char* pszDo, int nSuccessful, int nFailed)
{
    // With 3 created and 1 failed this reads "Successfully created broadcast messages for 3
    // masternodes, failed to create 1, total 4"; the total is derived here, so callers count only
    // the two outcomes.
    return FormatToString("Successfully %s broadcast messages for %d masternodes, failed to %s %d, total %d", pszDone,
                          nSuccessful, pszDo, nFailed, nSuccessful + nFailed);
}

// Guards the two creating commands; decoding and relaying do not call it.
void RefuseWhileImporting()
{
    if (fImporting || fReindex) throw JSONRPCError(RPC_INTERNAL_ERROR, "Wait for reindex and/or import to finish");
}

// Shared by decode and relay, so both refuse malformed hex with the same error before any entry is
// handled. An argument that is not a string fails earlier, in get_str.
std::vector<CMasternodeBroadcast> DecodeOrThrow(const UniValue& hex)
{
    std::vector<CMasternodeBroadcast> vecMnb;
    if (!DecodeHexMnbVector(hex.get_str(), vecMnb)) {
        throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "Masternode broadcast message decode failed");
    }
    return vecMnb;
}

std::string SignatureText(const std::vector<unsigned char>& vchSig)
{
    return EncodeBase64Bytes(vchSig.data(), vchSig.size());
}

// Called only for an announcement whose signature has passed CheckSignature. The nested "lastPing"
// carries its own outpoint, time and signature, taken from the ping and not from the announcement
// around it.
UniValue DecodedObject(const CMasternodeBroadcast& mnb)
{
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("outpoint", mnb.vin.prevout.ToStringShort());
    obj.pushKV("addr", mnb.addr.ToString());
    obj.pushKV("pubKeyCollateralAddress", PayeeAddressText(mnb));
    obj.pushKV("pubKeyMasternode", CFerroxAddress(mnb.pubKeyMasternode.GetID()).ToString());
    obj.pushKV("vchSig", SignatureText(mnb.vchSig));
    obj.pushKV("sigTime", mnb.sigTime);
    obj.pushKV("protocolVersion", mnb.nProtocolVersion);
    obj.pushKV("nLastNxq", mnb.nLastNxq);
    UniValue ping(UniValue::VOBJ);
    ping.pushKV("outpoint", mnb.lastPing.vin.prevout.ToStringShort());
    ping.pushKV("blockHash", mnb.lastPing.blockHash.ToString());
    ping.pushKV("sigTime", mnb.lastPing.sigTime);
    ping.pushKV("vchSig", SignatureText(mnb.lastPing.vchSig));
    obj.pushKV("lastPing", ping);
    return obj;
}

// Refusals about node state, a missing argument or the wallet are thrown as RPC errors, while an
// unknown alias or a failed creation comes back as an ordinary status object. A caller therefore
// has to read "result" as well as watch for errors.
UniValue CreateAlias(const UniValue& params)
{
    RefuseWhileImporting();
    if (params.size() < 2) throw JSONRPCError(RPC_INVALID_PARAMETER, "Please specify an alias");
    EnsureUnlockedWalletForMasternodes();
    const std::string strAlias = params[1].get_str();
    const CMasternodeConfEntry* entry = FindConfEntry(strAlias);
    if (entry == nullptr) return StartStatusObject(strAlias, false, UNKNOWN_ALIAS_ERROR, "not found");
    std::string strError;
    CMasternodeBroadcast mnb;
    const bool fSuccess = CMasternodeBroadcast::Create(entry->address, entry->privateKey, entry->txHash,
                                                       entry->outputIndex, strError, mnb, true);
    UniValue status = StartStatusObject(strAlias, fSuccess, strError);
    // The single announcement is wrapped in a vector because decode and relay read their hex as a
    // vector. On failure there is no "hex" key.
    if (fSuccess) status.pushKV("hex", EncodeHexMnbVector({mnb}));
    return status;
}

// Tries every configured entry in turn; one that fails is counted and described in "detail" but
// does not stop the rest.
UniValue CreateAll()
{
    RefuseWhileImporting();
    EnsureUnlockedWalletForMasternodes();
    int nSuccessful = 0;
    int nFailed = 0;
    std::vector<CMasternodeBroadcast> vecMnb;
    UniValue detail(UniValue::VOBJ);
    for (const CMasternodeConfEntry& entry : masternodeConfFile.GetEntries()) {
        std::string strError;
        CMasternodeBroadcast mnb;
        const bool fSuccess = CMasternodeBroadcast::Create(entry.address, entry.privateKey, entry.txHash,
                                                           entry.outputIndex, strError, mnb, true);
        if (fSuccess) {
            nSuccessful++;
            vecMnb.push_back(mnb);
        } else {
            nFailed++;
        }
        // Every entry uses the same key, "status". __pushKV appends without looking for an
        // existing key, whereas pushKV would replace the previous value and leave only the last
        // entry's status.
        detail.__pushKV("status", StartStatusObject(entry.alias, fSuccess, strError));
    }
    UniValue result(UniValue::VOBJ);
    result.pushKV("overall", OverallText("created", "create", nSuccessful, nFailed));
    result.pushKV("detail", detail);
    // Holds the successful announcements only, so its length can be smaller than the number of
    // "status" objects; with no success it encodes an empty vector.
    result.pushKV("hex", EncodeHexMnbVector(vecMnb));
    return result;
}

UniValue Decode(const UniValue& params)
{
    if (params.size() != 2) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Correct usage is 'masternodebroadcast decode \"hexstring\"'");
    }
    const std::vector<CMasternodeBroadcast> vecMnb = DecodeOrThrow(params[1]);
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue result(UniValue::VOBJ);
    for (const CMasternodeBroadcast& mnb : vecMnb) {
        // CheckSignature needs this argument, but its value is not used here: decoding only
        // reports and changes no list.
        int nDos = 0;
        UniValue obj(UniValue::VOBJ);
        if (mnb.CheckSignature(nDos)) {
            nSuccessful++;
            obj = DecodedObject(mnb);
        } else {
            nFailed++;
            obj.pushKV("errorMessage", SIGNATURE_FAILED);
        }
        // Keyed by the announcement's hash whether or not the signature held, so a failed one can
        // still be identified. Appending keeps both entries if the hex carries the same
        // announcement twice.
        result.__pushKV(mnb.GetHash().ToString(), obj);
    }
    result.pushKV("overall", OverallText("decoded", "decode", nSuccessful, nFailed));
    return result;
}

UniValue Relay(const UniValue& params)
{
    if (params.size() < 2 || params.size() > 3) throw JSONRPCError(RPC_INVALID_PARAMETER, RELAY_USAGE);
    const std::vector<CMasternodeBroadcast> vecMnb = DecodeOrThrow(params[1]);
    // Only the number of parameters decides: any third one selects the fast path, whatever it
    // contains. "relay <hex> false" has three parameters, so fSafe is false.
    const bool fSafe = params.size() == 2;
    // Has to precede the loop, which dereferences g_connman on both paths. Since decoding came
    // earlier, bad hex is reported even on a node without a connection manager.
    if (!g_connman) throw JSONRPCError(RPC_CLIENT_P2P_DISABLED, "Error: Peer-to-peer functionality missing or disabled");
    int nSuccessful = 0;
    int nFailed = 0;
    UniValue result(UniValue::VOBJ);
    for (const CMasternodeBroadcast& mnb : vecMnb) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("outpoint", mnb.vin.prevout.ToStringShort());
        obj.pushKV("addr", mnb.addr.ToString());
        int nDos = 0;
        bool fResult = false;
        // Both paths require a valid signature; the fast one skips only the list check that
        // follows.
        if (mnb.CheckSignature(nDos)) {
            if (fSafe) {
                // The safe path lets the registry judge the announcement, and its answer becomes
                // this entry's result.
                fResult = masternodeRegistry.CheckMnbAndUpdateMasternodeList(nullptr, mnb, nDos, *g_connman);
            } else {
                // The fast path updates the list and relays directly, then counts the entry as a
                // success without asking the registry for a verdict.
                masternodeRegistry.UpdateMasternodeList(mnb, *g_connman);
                mnb.Relay(*g_connman);
                fResult = true;
            }
            // Runs for each entry with a valid signature, even when the safe path's check returned
            // false.
            masternodeRegistry.NotifyGovernanceOfListChanges();
        }
        if (fResult) {
            nSuccessful++;
            // The hash is the key here and again in the outer object, so a success is found at
            // result[hash][hash].
            obj.pushKV(mnb.GetHash().ToString(), "successful");
        } else {
            nFailed++;
            // Reached when the signature fails and also when the safe path's check returns false,
            // so the text alone does not tell the two apart.
            obj.pushKV("errorMessage", SIGNATURE_FAILED);
        }
        result.__pushKV(mnb.GetHash().ToString(), obj);
    }
    result.pushKV("overall", OverallText("relayed", "relay", nSuccessful, nFailed));
    return result;
}

} // namespace

UniValue masternodebroadcast(const UniValue& params, bool fHelp)
{
    // Without parameters the command is an empty string, which matches no subcommand and so ends
    // in the usage text.
    const std::string strCommand = params.size() >= 1 ? params[0].get_str() : std::string();
    if (fHelp || (strCommand != "create-alias" && strCommand != "create-all" && strCommand != "decode" &&
                  strCommand != "relay"))
        throw std::runtime_error(MASTERNODEBROADCAST_USAGE);
    if (strCommand == "create-alias") return CreateAlias(params);
    if (strCommand == "create-all") return CreateAll();
    if (strCommand == "decode") return Decode(params);
    // The test above lets four names through and three have returned, so "relay" is the one left.
    // A new subcommand needs both a place in that test and its own branch before this line.
    return Relay(params);
}
