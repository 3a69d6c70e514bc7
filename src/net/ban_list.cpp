/*
 * Keeps the bans in a map keyed by subnet and mirrors it to disk through CBanListFile. Ban, Unban
 * and ClearBans edit the map and set the changed flag under cs_setBanned, then release the lock
 * before hooks or saving run. SaveBanList writes from a copy, so other threads can use the list
 * during the write.
 */
#include "net/ban_list.h"

#include "net/ban_list_file.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/time.h"

#include <limits>

void CBanList::Ban(const CNetSubnet& subnet, BanReason reason, int64_t nBanTimeOffset, bool fSinceUnixEpoch)
{
    CBanEntry banEntry(GetTimeSeconds(), reason);
    if (nBanTimeOffset <= 0) {
        nBanTimeOffset = GetArgInt64("-bantime", DEFAULT_MISBEHAVING_BANTIME);
        // The default is a length, so the flag must go: 86400 taken as an absolute time would end
        // the ban one day into 1970.
        fSinceUnixEpoch = false;
    }
    // A ban time beyond the largest time ends there instead of wrapping round into the past.
    const int64_t nBase = fSinceUnixEpoch ? 0 : banEntry.nBanCreated;
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    banEntry.nBannedUntil = nBase > 0 && nBanTimeOffset > nMax - nBase ? nMax : nBase + nBanTimeOffset;

    {
        LOCK(cs_setBanned);
        CBanEntry& current = setBanned[subnet];
        // A subnet not listed before has a fresh entry ending at 0, which a positive end beats. On
        // an equal end the old entry keeps its reason, and the hooks and the save are skipped.
        if (current.nBannedUntil >= banEntry.nBannedUntil) return;
        current = banEntry;
        setBannedIsDirty = true;
    }
    NotifyChanged();
    if (disconnectHook) disconnectHook(subnet);
    if (reason == BanReasonManuallyAdded) SaveBanList();
}

void CBanList::Ban(const CNetAddress& addr, BanReason reason, int64_t nBanTimeOffset, bool fSinceUnixEpoch)
{
    Ban(CNetSubnet(addr), reason, nBanTimeOffset, fSinceUnixEpoch);
}

bool CBanList::Unban(const CNetSubnet& subnet)
{
    {
        LOCK(cs_setBanned);
        if (setBanned.erase(subnet) == 0) return false;
        setBannedIsDirty = true;
    }
    NotifyChanged();
    SaveBanList();
    return true;
}

bool CBanList::Unban(const CNetAddress& addr)
{
    return Unban(CNetSubnet(addr));
}

void CBanList::ClearBans()
{
    {
        LOCK(cs_setBanned);
        setBanned.clear();
        setBannedIsDirty = true;
    }
    SaveBanList();
    NotifyChanged();
}

bool CBanList::IsBanned(const CNetAddress& addr)
{
    const int64_t now = GetTimeSeconds();
    LOCK(cs_setBanned);
    // Several listed subnets can cover one address, so an ended match does not stop the scan.
    for (const auto& [subnet, entry] : setBanned) {
        if (subnet.Match(addr) && now < entry.nBannedUntil) return true;
    }
    return false;
}

bool CBanList::IsBanned(const CNetSubnet& subnet)
{
    const int64_t now = GetTimeSeconds();
    LOCK(cs_setBanned);
    const auto it = setBanned.find(subnet);
    return it != setBanned.end() && now < it->second.nBannedUntil;
}

void CBanList::CopyBanList(BanMap& banMap)
{
    LOCK(cs_setBanned);
    banMap = setBanned;
}

void CBanList::SetBanList(const BanMap& banMap)
{
    LOCK(cs_setBanned);
    setBanned = banMap;
    setBannedIsDirty = true;
}

bool CBanList::IsBanListDirty()
{
    LOCK(cs_setBanned);
    return setBannedIsDirty;
}

void CBanList::SetBanListDirty(bool dirty)
{
    LOCK(cs_setBanned);
    setBannedIsDirty = dirty;
}

void CBanList::SweepBanned()
{
    const int64_t now = GetTimeSeconds();
    LOCK(cs_setBanned);
    for (auto it = setBanned.begin(); it != setBanned.end();) {
        // A ban ending exactly now survives this sweep, although IsBanned no longer counts it.
        if (it->second.nBannedUntil < now) {
            const CNetSubnet subnet = it->first;
            it = setBanned.erase(it);
            setBannedIsDirty = true;
            LogPrint("net", "%s: Removed banned node ip/subnet from banlist.dat: %s\n", "SweepBanned", subnet.ToString());
        } else {
            ++it;
        }
    }
}

void CBanList::SaveBanList()
{
    SweepBanned();
    if (!IsBanListDirty()) return;

    const int64_t nStart = GetTimeMilliseconds();
    BanMap banMap;
    // The flag is cleared before the copy: a ban added in between sets it again and is written by
    // the next save. In the other order that mark would be lost.
    SetBanListDirty(false);
    CopyBanList(banMap);
    if (!CBanListFile().Write(banMap)) SetBanListDirty(true);
    LogPrint("net", "Flushed %d banned node ips/subnets to banlist.dat  %dms\n", banMap.size(),
             GetTimeMilliseconds() - nStart);
}

bool CBanList::LoadBanList()
{
    const int64_t nStart = GetTimeMilliseconds();
    BanMap banMap;
    if (CBanListFile().Read(banMap)) {
        SetBanList(banMap);
        // SetBanList has just set the flag although list and file agree. The sweep follows the
        // reset so that a removal marks the list changed again.
        SetBanListDirty(false);
        SweepBanned();
        LogPrint("net", "Loaded %d banned node ips/subnets from banlist.dat  %dms\n", banMap.size(),
                 GetTimeMilliseconds() - nStart);
        return true;
    }
    LogPrintf("Invalid or missing banlist.dat; recreating\n");
    SetBanListDirty(true);
    SaveBanList();
    return false;
}
