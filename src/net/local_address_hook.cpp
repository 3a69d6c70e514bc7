/*
 * Hands callers whichever table was last installed, through one atomic pointer that is never null:
 * it starts at, and falls back to, a base-class object that admits nothing.
 */
#include "net/local_address_hook.h"

#include <atomic>

namespace {

LocalAddressTable defaultTable;
std::atomic<LocalAddressTable*> installedTable{&defaultTable};

} // namespace

bool LocalAddressTable::AddLocal(const CNetEndpoint&, int) { return false; }

bool LocalAddressTable::RemoveLocal(const CNetEndpoint&) { return true; }

void LocalAddressTable::SetNetworkLimited(Network, bool) {}

void SetLocalAddressTable(LocalAddressTable* table)
{
    installedTable.store(table != nullptr ? table : &defaultTable);
}

LocalAddressTable& GetLocalAddressTable() { return *installedTable.load(); }
