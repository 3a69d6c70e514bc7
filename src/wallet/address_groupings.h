// Address groupings: the wallet's own destinations split into the groups that were spent together
// in one transaction or received change from such a spend.
#ifndef ZORVANE_WALLET_ADDRESS_GROUPINGS_H
#define ZORVANE_WALLET_ADDRESS_GROUPINGS_H

#include "script/standard.h"

#include <set>

typedef std::set<CTxDestination> AddressGroup;

// The connected components of groups: two destinations end in one group when a chain of input
// groups links them. Every destination of the input appears in exactly one output group.
std::set<AddressGroup> MergeAddressGroups(const std::set<AddressGroup>& groups);

#endif // ZORVANE_WALLET_ADDRESS_GROUPINGS_H
