// Network alerts: a short text for the users of some client versions, signed with the network's
// alert key and spread from peer to peer, with a validity period, a priority and the ids of the
// earlier alerts it cancels. This header holds the record and its wire form, the validity rules,
// signing and checking, and relaying to one peer; the alerts the node holds are kept by
// ProcessAlert (alert_store.cpp). Every time here is the network-adjusted time, in seconds.
#ifndef ZORVANE_P2P_ALERT_H
#define ZORVANE_P2P_ALERT_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CConnman;
class CNode;

// The most a received alert's texts may hold; a longer one fails the read with
// "String length limit exceeded".
inline constexpr size_t MAX_ALERT_COMMENT_LENGTH = 65536;
inline constexpr size_t MAX_ALERT_TEXT_LENGTH = 256;

// The one alert with the largest id: it is taken only in this exact form, cancels every other
// alert and stays in effect until the largest 32-bit time.
inline constexpr int32_t SPECIAL_ALERT_ID = 2147483647;
inline constexpr const char* SPECIAL_ALERT_TEXT = "URGENT: Alert key compromised, upgrade required";

// The signed body of an alert.
class CUnsignedAlert
{
public:
    int32_t nVersion;
    int64_t nRelayUntil; // relayed to every peer until then
    int64_t nExpiration; // in effect while the time is below it
    int32_t nID;
    int32_t nCancel; // cancels every alert with an id up to this
    std::set<int32_t> setCancel; // and these
    int32_t nMinVer; // the protocol versions it applies to
    int32_t nMaxVer;
    std::set<std::string> setSubVer; // the user agents it applies to; empty for all
    int32_t nPriority;
    std::string strComment;   // not shown
    std::string strStatusBar; // shown to the user and passed to "-alertnotify"
    std::string strReserved;  // carried unchanged

    CUnsignedAlert() { SetNull(); }

    // Version 1, every other number 0, sets and texts empty.
    void SetNull();

    // Every field but strReserved, one per line.
    std::string ToString() const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, nRelayUntil, nExpiration, nID, nCancel, setCancel, nMinVer, nMaxVer, setSubVer, nPriority);
        READWRITE(LIMITED_STRING(strComment, MAX_ALERT_COMMENT_LENGTH), LIMITED_STRING(strStatusBar, MAX_ALERT_TEXT_LENGTH),
                  LIMITED_STRING(strReserved, MAX_ALERT_TEXT_LENGTH));
    }
};

// An alert as it travels: the serialized body exactly as signed and the signature. Only those
// two go on the wire; the body fields are filled from vchMsg by CheckSignature.
class CAlert : public CUnsignedAlert
{
public:
    std::vector<unsigned char> vchMsg;
    std::vector<unsigned char> vchSig;

    CAlert() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(vchMsg, vchSig);
    }

    // The body's SetNull, and both byte vectors emptied.
    void SetNull();
    // No expiration time: the null alert.
    bool IsNull() const;
    // Double SHA-256 of vchMsg.
    uint256 GetHash() const;

    bool IsInEffect() const;
    // This alert is in effect and names alert's id (up to nCancel, or in setCancel).
    bool Cancels(const CAlert& alert) const;
    // In effect, nMinVer <= nVersion <= nMaxVer, and setSubVer empty or holding strSubVer exactly.
    bool AppliesTo(int nVersion, const std::string& strSubVer) const;
    // AppliesTo this node's protocol version and its user agent without comments.
    bool AppliesToMe() const;
    // Whether the fields make the one accepted form of the special alert (the id is not looked at).
    bool IsSpecialAlertForm() const;

    // Queues the alert to the peer once per connection: nothing when it is out of effect, when the
    // peer has sent no "version" yet (its known set untouched), or when the peer knows it already.
    // Otherwise the alert joins the peer's known alerts and is sent when it applies to the peer or
    // to this node, or while its relay time lasts. True when it was queued. Takes the node's
    // cs_inventory (for setKnownAlerts) and cs_peerStats, then its send lock.
    bool RelayTo(CNode* pnode, CConnman& connman) const;

    // Serializes the body into vchMsg and signs its hash with the private key strSecret (base58
    // text under the selected network's secret prefix). False, after a line on standard output,
    // when the text is not such a key or signing fails.
    bool SignAlert(const std::string& strSecret);

    // Verifies vchSig over GetHash against the public key vchPubKey (its bytes); then fills the
    // body fields from vchMsg. False, with an error line in the log, when the signature does not
    // verify. A body that does not read throws the stream's std::ios_base::failure.
    bool CheckSignature(const std::vector<unsigned char>& vchPubKey);

    // Checks the alert against vchPubKey and, when it is valid, in effect, not malformed as the
    // special alert and not cancelled by a held alert, holds it: held alerts it cancels and those
    // out of effect go first, each announced as deleted to the user interface. An alert that applies
    // to this node is announced as new and passed to Notify (on its own thread with fThread). True
    // when accepted. Takes cs_mapAlerts; the user interface's handlers run under it. Throws as
    // CheckSignature does.
    bool ProcessAlert(const std::vector<unsigned char>& vchPubKey, bool fThread = true);

    // Runs the "-alertnotify" command with strMessage, sanitized and quoted (RunAlertNotify).
    static void Notify(const std::string& strMessage, bool fThread);

    // A copy of the held alert with that hash, or a null alert. Takes cs_mapAlerts.
    static CAlert GetAlertByHash(const uint256& hash);
};

#endif // ZORVANE_P2P_ALERT_H
