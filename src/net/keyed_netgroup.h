// The keyed network group of an address: its network group hashed with a salt of this process,
// so peers cannot predict which of them the inbound eviction groups together.
#ifndef ZORVANE_NET_KEYED_NETGROUP_H
#define ZORVANE_NET_KEYED_NETGROUP_H

#include <vector>

class CNetAddress;

// SHA-256 of the address's network group bytes followed by the 32-byte salt (32 bytes). The salt
// is drawn from the strong source on the first call, once even when threads race to it, and
// never changes. Any thread.
std::vector<unsigned char> KeyedNetGroup(const CNetAddress& address);

#endif // ZORVANE_NET_KEYED_NETGROUP_H
