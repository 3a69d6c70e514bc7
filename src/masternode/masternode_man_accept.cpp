// Accepting announcements into the list: received ones (new entries after the collateral check,
// updates of listed ones, recovery replies) and the node's own.
#include "masternode/masternode_man.h"

#include "chain/chainstate_globals.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_sync_view.h"
#include "net/node.h"
#include "serialize/version.h"
#include "util/adjusted_time.h"
#include "util/log.h"
#include "util/log_throttle.h"
#include "util/saturating.h"
#include "util/time.h"

namespace {

// A signed announcement of any outpoint without a collateral has it written.
PeerLogSite rejectedEntryLog("CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Rejected Masternode entry",
                             "masternode");

} // namespace

// Called with cs held and the hash already in the seen map, so the lookup by index finds the
// stored record rather than making one. It does two separate jobs: it refreshes the record's age,
// and it judges whether this copy is a useful answer to a recovery request. The early returns
// concern the second job only, as the refresh is done by then.
void CMasternodeMan::NoteSeenAnnouncement(CNode* pfrom, const CMasternodeBroadcast& mnb, const uint256& hash)
{
    const std::string strMasternode = mnb.vin.prevout.ToStringShort();
    LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen\n", strMasternode);
    const int64_t nNow = GetTimeSeconds();
    auto& seen = mapSeenAnnouncements[hash];
    // The age is measured from the last refresh, so frequent copies neither move the time nor bump
    // the sync clock. The saturating subtraction keeps an extreme stored time from overflowing.
    if (SaturatingSub(nNow, seen.first) > SEEN_ANNOUNCEMENT_REFRESH_AGE) {
        LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen update\n",
                 strMasternode);
        seen.first = nNow;
        BumpAssetLastTime("CMasternodeMan::CheckMnbAndUpdateMasternodeList - seen");
    }
    if (!pfrom) return;
    const auto itAsked = mMnbRecoveryAsked.find(hash);
    // The first member of the record is the deadline for replies: an answer arriving at that very
    // second is already too late.
    if (itAsked == mMnbRecoveryAsked.end() || nNow >= itAsked->second.first) return;
    LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request\n", hash.ToString());
    const CNetAddress& addrFrom = pfrom->peerAddr;
    if (!itAsked->second.second.count(addrFrom)) return;
    const std::string strAddr = pfrom->peerAddr.ToString(false);
    LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request, addr=%s\n",
             hash.ToString(), strAddr);
    // Each asked peer counts once.
    itAsked->second.second.erase(addrFrom);
    // Recovery looks for proof that the masternode is still alive, so a copy whose ping is as old
    // as the stored one, or older, adds nothing.
    if (mnb.lastPing.sigTime <= seen.second.lastPing.sigTime) return;
    // The state is worked out on a throwaway entry, which shows what the masternode would become
    // with this ping while the listed entry stays untouched.
    CMasternode mnTemp(mnb);
    mnTemp.Check();
    LogPrint("masternode",
             "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- mnb=%s seen request, addr=%s, better lastPing: %d min "
             "ago, projected mn state: %s\n",
             hash.ToString(), strAddr, SaturatingSub(GetNetworkAdjustedTime(), mnb.lastPing.sigTime) / 60,
             mnTemp.GetStateName());
    // The two expired states count as good too. A projected state outside these four, such as one
    // needing a new start, would not help the recovery.
    if (mnTemp.nState == MASTERNODE_PRE_ENABLED || mnTemp.nState == MASTERNODE_ENABLED ||
        mnTemp.nState == MASTERNODE_EXPIRED || mnTemp.nState == MASTERNODE_WATCHDOG_EXPIRED) {
        LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen good\n",
                 strMasternode);
        mMnbRecoveryGoodReplies[hash].push_back(mnb);
    }
}

// Three outcomes: a copy of a seen announcement, an update of a listed entry, or a new entry. The
// caller should act on nDos only when false is returned; it is reset to 0 first, so a refusal
// without a score punishes nobody.
bool CMasternodeMan::CheckMnbAndUpdateMasternodeList(CNode* pfrom, CMasternodeBroadcast mnb, int& nDos,
                                                     CConnman& connman)
{
    // Held to the end, across the gap in which cs is released for the collateral check.
    // UpdateMasternodeList takes cs_main too, so no other announcement is applied in between.
    LOCK(cs_main);
    nDos = 0;
    const std::string strMasternode = mnb.vin.prevout.ToStringShort();
    const uint256 hash = mnb.GetHash();
    {
        LOCK(cs);
        LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s\n", strMasternode);
        // Only announcements that passed their checks are remembered as seen: a refused one is
        // never reported as accepted, and a later copy of it is checked again in full.
        const auto itSeen = mapSeenAnnouncements.find(hash);
        // Recovery reprocessing brings back announcements that may well be in the seen map; the
        // flag sends them through the full path instead of ending here as copies.
        if (itSeen != mapSeenAnnouncements.end() && !mnb.fFromRecovery) {
            // The hash leaves the endpoint, the masternode key and the signature out: a copy that
            // differs from the stored one under them is not the announcement that passed.
            if (!mnb.CarriesSameFields(itSeen->second.second)) {
                LogPrint("masternode",
                         "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s seen with other fields, "
                         "dropped\n",
                         strMasternode);
                return false;
            }
            NoteSeenAnnouncement(pfrom, mnb, hash);
            return true;
        }
        LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- masternode=%s new\n", strMasternode);

        if (!mnb.SimpleCheck(nDos)) {
            LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- SimpleCheck() failed, masternode=%s\n",
                     strMasternode);
            return false;
        }

        CMasternode* pmn = FindEntry(mnb.vin.prevout);
        if (pmn) {
            // Taken before Update, which may change the entry that the stored announcement is
            // looked up from.
            const uint256 hashOld = StoredAnnouncementOf(*pmn).GetHash();
            if (!mnb.Update(pmn, nDos, connman)) {
                LogPrint("masternode", "CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Update() failed, masternode=%s\n",
                         strMasternode);
                return false;
            }
            // The superseded announcement is forgotten only when the hash really changed. With
            // equal hashes, as when a seen one is reprocessed, erasing would remove the record
            // that must stay.
            if (hash != hashOld) mapSeenAnnouncements.erase(hashOld);
            // emplace leaves a record already stored under this hash as it is, its time included.
            mapSeenAnnouncements.emplace(hash, std::make_pair(GetTimeSeconds(), mnb));
            // Its protocol may have changed, and with it who is ranked.
            ++nListRevision;
            NoteLocalAnnouncement(mnb);
            return true;
        }
    }

    // A new masternode: its collateral is checked without the list's lock.
    if (!mnb.CheckOutpoint(nDos)) {
        rejectedEntryLog.Log("CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Rejected Masternode entry: %s  "
                             "addr=%s\n",
                             strMasternode, mnb.addr.ToString(false));
        return false;
    }
    {
        LOCK(cs);
        // Reached only after the collateral check, so an announcement refused there leaves no
        // record and its next copy is checked again.
        mapSeenAnnouncements.emplace(hash, std::make_pair(GetTimeSeconds(), mnb));
    }
    Add(CMasternode(mnb));
    BumpAssetLastTime("CMasternodeMan::CheckMnbAndUpdateMasternodeList - new");

    if (IsLocalMasternodeKey(mnb.pubKeyMasternode)) {
        // The entry is already listed and remembered as seen here; returning false skips the local
        // mark and the relay.
        if (mnb.nProtocolVersion != PROTOCOL_VERSION) {
            LogPrintf("CMasternodeMan::CheckMnbAndUpdateMasternodeList -- wrong PROTOCOL_VERSION, re-activate your MN: "
                      "message nProtocolVersion=%d  PROTOCOL_VERSION=%d\n",
                      mnb.nProtocolVersion, PROTOCOL_VERSION);
            return false;
        }
        NoteLocalAnnouncement(mnb);
        LogPrintf("CMasternodeMan::CheckMnbAndUpdateMasternodeList -- Got NEW Masternode entry: masternode=%s  "
                  "sigTime=%lld  addr=%s\n",
                  strMasternode, mnb.sigTime, mnb.addr.ToString(false));
    }
    mnb.Relay(connman);
    return true;
}

void CMasternodeMan::NoteLocalAnnouncement(const CMasternodeBroadcast& mnb)
{
    if (IsLocalMasternodeKey(mnb.pubKeyMasternode) && mnb.nProtocolVersion == PROTOCOL_VERSION) {
        fLocalAnnouncementPending = true;
    }
}

bool CMasternodeMan::TakeLocalAnnouncement()
{
    // Reads and clears in one atomic step, so a mark set meanwhile is not lost. Several
    // announcements accepted between two calls yield a single true.
    return fLocalAnnouncementPending.exchange(false);
}

// Unlike a received announcement, this one goes through neither SimpleCheck nor CheckOutpoint, so
// it is meant for announcements this node built itself. The lock is recursive, which lets
// FindEntry and Add take it again.
void CMasternodeMan::UpdateMasternodeList(CMasternodeBroadcast mnb, CConnman& connman)
{
    LOCK2(cs_main, cs);
    // Remembering the ping lets ProcessPing drop it at once when a peer sends it back.
    mapSeenPings.emplace(mnb.lastPing.GetHash(), mnb.lastPing);
    mapSeenAnnouncements.emplace(mnb.GetHash(), std::make_pair(GetTimeSeconds(), mnb));
    LogPrintf("CMasternodeMan::UpdateMasternodeList -- masternode=%s  addr=%s\n", mnb.vin.prevout.ToStringShort(),
              mnb.addr.ToString(false));
    CMasternode* pmn = FindEntry(mnb.vin.prevout);
    if (!pmn) {
        if (Add(CMasternode(mnb))) BumpAssetLastTime("CMasternodeMan::UpdateMasternodeList - new");
        return;
    }
    const uint256 hashOld = StoredAnnouncementOf(*pmn).GetHash();
    if (pmn->UpdateFromNewBroadcast(mnb, connman)) {
        ++nListRevision;
        BumpAssetLastTime("CMasternodeMan::UpdateMasternodeList - seen");
        // The old announcement goes only after the entry took the new one, and not when both share
        // a hash, since that would erase the record stored above.
        if (hashOld != mnb.GetHash()) mapSeenAnnouncements.erase(hashOld);
    }
}
