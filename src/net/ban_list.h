// The connection manager's ban list: subnets whose peers are refused until their bans end, with
// a changed flag that tells whether "banlist.dat" is behind. Marking connected peers and telling
// the user interface are the connection manager's: it installs the two hooks, which do nothing
// until then. Thread-safe: cs_setBanned, a leaf lock, guards the list and its flag; the hooks, the
// user-interface notice and the file write run without it.
#ifndef ZORVANE_NET_BAN_LIST_H
#define ZORVANE_NET_BAN_LIST_H

#include "net/ban_entry.h"
#include "net/netaddress.h"
#include "net/subnet.h"
#include "util/sync.h"

#include <cstdint>
#include <functional>

// Ban length when none is given: "-bantime", 24 hours by default.
inline constexpr int64_t DEFAULT_MISBEHAVING_BANTIME = 60 * 60 * 24;

class CBanList
{
public:
    // Marks every connected peer the subnet contains for disconnection.
    using DisconnectHook = std::function<void(const CNetSubnet& subnet)>;
    // Tells the user interface that the list changed (BannedListChanged).
    using ChangedHook = std::function<void()>;

    CBanList() = default;
    CBanList(const CBanList&) = delete;
    CBanList& operator=(const CBanList&) = delete;

    // Installed once, before other threads use the list. Called without cs_setBanned held.
    void SetDisconnectHook(DisconnectHook hook) { disconnectHook = std::move(hook); }
    void SetChangedHook(ChangedHook hook) { changedHook = std::move(hook); }

    // Bans until now + nBanTimeOffset (at most the largest time), or until nBanTimeOffset itself
    // when fSinceUnixEpoch; an offset of 0 or less means "-bantime" from now. A ban that would end no later than the one in
    // force is ignored (nothing changes, nothing is raised); otherwise the entry is replaced, the
    // hooks run, and a manual ban is saved at once.
    void Ban(const CNetSubnet& subnet, BanReason reason, int64_t nBanTimeOffset = 0, bool fSinceUnixEpoch = false);
    void Ban(const CNetAddress& addr, BanReason reason, int64_t nBanTimeOffset = 0, bool fSinceUnixEpoch = false);
    // Removes exactly this key (a covering subnet stays); false when it was not there. A removal
    // raises the changed hook and saves.
    bool Unban(const CNetSubnet& subnet);
    bool Unban(const CNetAddress& addr);
    // Empties the list, saves, and raises the changed hook.
    void ClearBans();

    // True when a ban in force covers the address.
    bool IsBanned(const CNetAddress& addr);
    // True when exactly this subnet is banned and its ban is in force.
    bool IsBanned(const CNetSubnet& subnet);

    // Copies the list, ended bans included until the next sweep.
    void CopyBanList(BanMap& banMap);
    // Replaces the list and marks it changed.
    void SetBanList(const BanMap& banMap);
    bool IsBanListDirty();
    void SetBanListDirty(bool dirty);

    // Removes bans whose end lies before now (GetTimeSeconds).
    void SweepBanned();
    // Sweeps, then writes "banlist.dat" when the list changed; a failed write leaves it marked
    // changed so that the next save tries again.
    void SaveBanList();
    // Start-up: reads "banlist.dat" into the list, marks it clean and sweeps. When the file is
    // missing or invalid, logs so, marks the list changed and writes it at once; false then.
    bool LoadBanList();

private:
    CCriticalSection cs_setBanned;
    BanMap setBanned;      // guarded by cs_setBanned
    bool setBannedIsDirty = false; // guarded by cs_setBanned
    DisconnectHook disconnectHook;
    ChangedHook changedHook;

    void NotifyChanged() const
    {
        if (changedHook) changedHook();
    }
};

#endif // ZORVANE_NET_BAN_LIST_H
