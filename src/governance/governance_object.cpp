/*
 * Builds a governance object from its fields, reads its type out of the hex-encoded JSON, and
 * produces the hash, signature and announcement that identify it to peers. The constructors that
 * do not copy end in LoadData, which decodes and parses the data and turns a bad shape into
 * fUnparsable instead of an exception. Order matters when signing: the masternode input is part of
 * the signed text, so SetMasternodeInput comes before Sign, and the signature is part of the hash,
 * so ComputeHash and Relay give the final identity only after Sign.
 */
#include "governance/governance_object.h"

#include "masternode/masternode_sync_view.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "primitives/hash_writer.h"
#include "serialize/version.h"
#include "textforms/message_signer.h"
#include "util/strencodings.h"

#include <stdexcept>

namespace {

// The lowest protocol a peer needs to be offered governance items.
constexpr int GOVERNANCE_RELAY_MIN_PROTOCOL = 70206;

// Element nIndex of a list or object; the JSON library's error for another value, the standard
// out-of-range error past its end.
const UniValue& ElementAt(const UniValue& value, size_t nIndex)
{
    // UniValue's own index operator answers both failures with a null value, so these checks are
    // what make a wrong shape throw.
    if (!value.isArray() && !value.isObject()) throw std::runtime_error("JSON value is not an array or object as expected");
    if (nIndex >= value.size()) throw std::out_of_range("JSON element index out of range");
    return value[nIndex];
}

} // namespace

CGovernanceObject::CGovernanceObject()
{
    LoadData();
}

CGovernanceObject::CGovernanceObject(const uint256& hashParentIn, int32_t nRevisionIn, int64_t nTimeIn,
                                     const uint256& hashCollateralIn, const std::string& strDataHexIn)
    : hashParent(hashParentIn), nRevision(nRevisionIn), nTime(nTimeIn), hashCollateral(hashCollateralIn),
      strDataHex(strDataHexIn)
{
    LoadData();
}

// A field added to the class must be added to this list too, or copies silently get its default.
// The lock of other is not taken, so the caller must keep other from changing meanwhile.
CGovernanceObject::CGovernanceObject(const CGovernanceObject& other)
    : nObjectType(other.nObjectType), hashParent(other.hashParent), nRevision(other.nRevision), nTime(other.nTime),
      nDeletionTime(other.nDeletionTime), hashCollateral(other.hashCollateral), strDataHex(other.strDataHex),
      vinMasternode(other.vinMasternode), vchSig(other.vchSig), fCachedLocalValidity(other.fCachedLocalValidity),
      strLocalValidityError(other.strLocalValidityError), fCachedFunding(other.fCachedFunding),
      fCachedValid(other.fCachedValid), fCachedDelete(other.fCachedDelete), fCachedEndorsed(other.fCachedEndorsed),
      fDirtyCache(other.fDirtyCache), fExpired(other.fExpired), fUnparsable(other.fUnparsable),
      mapVoteRecords(other.mapVoteRecords), mapOrphanVotes(other.mapOrphanVotes), voteFile(other.voteFile)
{
}

void CGovernanceObject::swap(CGovernanceObject& other)
{
    std::swap(hashParent, other.hashParent);
    std::swap(nRevision, other.nRevision);
    std::swap(nTime, other.nTime);
    std::swap(nDeletionTime, other.nDeletionTime);
    std::swap(hashCollateral, other.hashCollateral);
    std::swap(strDataHex, other.strDataHex);
    std::swap(nObjectType, other.nObjectType);
    std::swap(fCachedFunding, other.fCachedFunding);
    std::swap(fCachedValid, other.fCachedValid);
    std::swap(fCachedDelete, other.fCachedDelete);
    std::swap(fCachedEndorsed, other.fCachedEndorsed);
    std::swap(fDirtyCache, other.fDirtyCache);
    std::swap(fExpired, other.fExpired);
}

int CGovernanceObject::GetObjectSubtype() const
{
    return nObjectType == GOVERNANCE_OBJECT_TRIGGER ? GOVERNANCE_TRIGGER_SUBTYPE_SUPERBLOCK : -1;
}

std::string CGovernanceObject::GetDataAsString() const
{
    const std::vector<unsigned char> vchData = ParseHex(strDataHex);
    return std::string(vchData.begin(), vchData.end());
}

void CGovernanceObject::SetMasternodeInput(const COutPoint& outpoint)
{
    // ComputeHash covers this whole input, while SignedText covers only its outpoint.
    vinMasternode = CTxIn(outpoint);
}

void CGovernanceObject::GetData(UniValue& objRet) const
{
    UniValue obj(UniValue::VOBJ);
    obj.read(GetDataAsString());
    objRet = obj;
}

UniValue CGovernanceObject::GetJSONObject() const
{
    UniValue obj(UniValue::VOBJ);
    if (strDataHex.empty()) return obj;
    UniValue objResult(UniValue::VOBJ);
    GetData(objResult);
    // For the data [["proposal",{"type":1}]], element 0 is the inner pair and its element 1 is
    // {"type":1}, the object returned.
    obj = ElementAt(ElementAt(objResult, 0), 1);
    return obj;
}

void CGovernanceObject::LoadData()
{
    // Empty data is no parse failure: fUnparsable stays false, and CheckLocally refuses a default
    // object for its unknown type instead.
    if (strDataHex.empty()) return;
    try {
        const UniValue objResult = GetJSONObject();
        // A missing or non-numeric "type" makes get_int throw before the assignment, which is why
        // the old type survives a failure.
        nObjectType = objResult["type"].get_int();
    } catch (const std::exception& e) {
        fUnparsable = true;
        LogPrintf("CGovernanceObject::LoadData Error parsing JSON, e.what() = %s\n", e.what());
    } catch (...) {
        fUnparsable = true;
        LogPrintf("CGovernanceObject::LoadData Unknown Error parsing JSON\n");
    }
}

uint256 CGovernanceObject::ComputeHash() const
{
    // The collateral hash is left out because the collateral transaction itself carries this hash
    // in a data output; including it would make each depend on the other. Field order is part of
    // the identity.
    CHashWriter ss(SER_GETHASH, PROTOCOL_VERSION);
    ss << hashParent << nRevision << nTime << strDataHex << vinMasternode << vchSig;
    return ss.GetHash();
}

std::string CGovernanceObject::SignedText() const
{
    LOCK(cs);
    return hashParent.ToString() + "|" + std::to_string(nRevision) + "|" + std::to_string(nTime) + "|" + strDataHex +
           "|" + vinMasternode.prevout.ToStringShort() + "|" + hashCollateral.ToString();
}

bool CGovernanceObject::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    // Unlike the hash, this text includes the collateral hash, so changing the collateral breaks
    // the signature.
    const std::string strMessage = SignedText();
    LOCK(cs);
    if (!CMessageSigner::SignMessage(strMessage, vchSig, keyMasternode)) {
        LogPrintf("CGovernanceObject::Sign -- SignMessage() failed\n");
        return false;
    }
    std::string strError;
    // Checking against the public key at once catches a key pair that does not match. vchSig has
    // already been handed to the signer by then, so a false result does not mean the earlier
    // signature is still there.
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintf("CGovernanceObject::Sign -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    LogPrint("gobject", "CGovernanceObject::Sign -- pubkey id = %s, vin = %s\n", pubKeyMasternode.GetID().ToString(),
             vinMasternode.prevout.ToStringShort());
    return true;
}

bool CGovernanceObject::CheckSignature(const CPubKey& pubKeyMasternode) const
{
    const std::string strMessage = SignedText();
    LOCK(cs);
    std::string strError;
    if (!CMessageSigner::VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogPrintf("CGovernance::CheckSignature -- VerifyMessage() failed, error: %s\n", strError);
        return false;
    }
    return true;
}

void CGovernanceObject::Relay(CConnman& connman) const
{
    if (!IsSynced()) {
        LogPrint("gobject", "CGovernanceObject::Relay -- won't relay until fully synced\n");
        return;
    }
    connman.RelayInventory(CInv(MSG_GOVERNANCE_OBJECT, ComputeHash()), GOVERNANCE_RELAY_MIN_PROTOCOL);
}
