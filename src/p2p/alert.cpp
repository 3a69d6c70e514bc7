/*
 * Carries an alert between its readable fields and the signed bytes that travel. SignAlert
 * serializes the fields into vchMsg and signs its hash; CheckSignature goes the other way,
 * verifying the bytes first and filling the fields afterwards. The validity and targeting rules
 * read only the fields, so on a received alert they mean something only after CheckSignature has
 * succeeded. RelayTo combines those rules with the peer's own state to decide whether to send.
 */
#include "p2p/alert.h"

#include "crypto/hash.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "textforms/base58_secret.h"
#include "util/adjusted_time.h"
#include "util/alert_notify.h"
#include "util/client_version.h"
#include "util/format.h"
#include "util/log.h"

#include <cstdio>
#include <limits>

void CUnsignedAlert::SetNull()
{
    nVersion = 1;
    nRelayUntil = 0;
    nExpiration = 0;
    nID = 0;
    nCancel = 0;
    setCancel.clear();
    nMinVer = 0;
    nMaxVer = 0;
    setSubVer.clear();
    nPriority = 0;
    strComment.clear();
    strStatusBar.clear();
    strReserved.clear();
}

std::string CUnsignedAlert::ToString() const
{
    std::string strSetCancel;
    for (const int32_t n : setCancel) strSetCancel += FormatToString("%d ", n);
    std::string strSetSubVer;
    for (const std::string& str : setSubVer) strSetSubVer += "\"" + str + "\" ";
    return FormatToString("CAlert(\n"
                          "    nVersion     = %d\n"
                          "    nRelayUntil  = %d\n"
                          "    nExpiration  = %d\n"
                          "    nID          = %d\n"
                          "    nCancel      = %d\n"
                          "    setCancel    = %s\n"
                          "    nMinVer      = %d\n"
                          "    nMaxVer      = %d\n"
                          "    setSubVer    = %s\n"
                          "    nPriority    = %d\n"
                          "    strComment   = \"%s\"\n"
                          "    strStatusBar = \"%s\"\n"
                          ")\n",
                          nVersion, nRelayUntil, nExpiration, nID, nCancel, strSetCancel, nMinVer, nMaxVer,
                          strSetSubVer, nPriority, strComment, strStatusBar);
}

void CAlert::SetNull()
{
    CUnsignedAlert::SetNull();
    vchMsg.clear();
    vchSig.clear();
}

bool CAlert::IsNull() const
{
    // An alert just read from the wire also counts as null, since its fields are still unset.
    return nExpiration == 0;
}

uint256 CAlert::GetHash() const
{
    return Hash(vchMsg.begin(), vchMsg.end());
}

bool CAlert::IsInEffect() const
{
    // The bound is exclusive: at nExpiration itself the alert is over.
    return GetNetworkAdjustedTime() < nExpiration;
}

bool CAlert::Cancels(const CAlert& alert) const
{
    // An expired alert cancels nothing. In effect, with nCancel 1040 and setCancel holding 1050,
    // it cancels 1040 and 1050 but not 1045.
    if (!IsInEffect()) return false;
    return alert.nID <= nCancel || setCancel.count(alert.nID) != 0;
}

bool CAlert::AppliesTo(int nVersionIn, const std::string& strSubVerIn) const
{
    return IsInEffect() && nMinVer <= nVersionIn && nVersionIn <= nMaxVer &&
           (setSubVer.empty() || setSubVer.count(strSubVerIn) != 0);
}

bool CAlert::AppliesToMe() const
{
    return AppliesTo(PROTOCOL_VERSION, FormatUserAgent(strClientName, CLIENT_VERSION, {}));
}

bool CAlert::IsSpecialAlertForm() const
{
    constexpr int32_t nMax = std::numeric_limits<int32_t>::max();
    // Cancelling up to nMax - 1 covers every id except the largest, so an alert with that id does
    // not cancel itself.
    return nExpiration == nMax && nCancel == nMax - 1 && nMinVer == 0 && nMaxVer == nMax && setSubVer.empty() &&
           nPriority == nMax && strStatusBar == SPECIAL_ALERT_TEXT;
}

bool CAlert::RelayTo(CNode* pnode, CConnman& connman) const
{
    const int nPeerVersion = pnode->nPeerVersion;
    // Tested before the known set is touched, so a peer whose version is still 0 can be offered
    // the alert later.
    if (!IsInEffect() || nPeerVersion == 0) return false;
    {
        LOCK(pnode->cs_inventory);
        // The insert tests and marks in one step under the lock, so two callers cannot both send.
        // The mark stays even if the conditions below then reject the alert, which is not tried
        // again for this peer.
        if (!pnode->setKnownAlerts.insert(GetHash()).second) return false;
    }
    std::string strPeerUserAgent;
    {
        LOCK(pnode->cs_peerStats);
        // Copied out so that cs_peerStats is released before the message is queued.
        strPeerUserAgent = pnode->strSubVersionRaw;
    }
    // The relay time only widens the audience; an expired alert has already returned above, even
    // if nRelayUntil is later.
    if (AppliesTo(nPeerVersion, strPeerUserAgent) || AppliesToMe() || GetNetworkAdjustedTime() < nRelayUntil) {
        connman.SendMsg(pnode, 0, 0, NetCommand::ALERT, *this);
        return true;
    }
    return false;
}

bool CAlert::SignAlert(const std::string& strSecret)
{
    CDataStream sMsg(SER_NETWORK, CLIENT_VERSION);
    // The cast selects the body's serializer; without it, the stream would receive vchMsg and
    // vchSig instead of the fields.
    sMsg << *static_cast<const CUnsignedAlert*>(this);
    // Has to precede signing, because GetHash covers vchMsg and not the fields. A failure further
    // down leaves the new bytes here with the old signature.
    vchMsg.assign(sMsg.begin(), sMsg.end());

    CFerroxSecret vchSecret;
    if (!vchSecret.SetString(strSecret)) {
        std::fputs("CAlert::SignAlert() : vchSecret.SetString failed\n", stdout);
        return false;
    }
    const CKey key = vchSecret.GetKey();
    if (!key.Sign(GetHash(), vchSig)) {
        std::fputs("CAlert::SignAlert() : key.Sign failed\n", stdout);
        return false;
    }
    return true;
}

bool CAlert::CheckSignature(const std::vector<unsigned char>& vchPubKey)
{
    const CPubKey key(vchPubKey);
    // Verification comes before the read, so bytes that fail it are not parsed and the fields keep
    // their previous values.
    if (!key.Verify(GetHash(), vchSig)) return error("CAlert::CheckSignature(): verify signature failed");

    CDataStream sMsg(vchMsg, SER_NETWORK, PROTOCOL_VERSION);
    sMsg >> *static_cast<CUnsignedAlert*>(this);
    return true;
}

void CAlert::Notify(const std::string& strMessage, bool fThread)
{
    RunAlertNotify(strMessage, fThread);
}
