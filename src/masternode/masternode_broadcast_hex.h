// The hex text that carries masternode announcements from the wallet that signs them to the node
// that relays them: the lower-case hex of one serialised vector of announcements (network form,
// protocol 70208), a compact-size count and each "mnb" in wire form.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_HEX_H
#define ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_HEX_H

#include "masternode/masternode_broadcast.h"

#include <string>
#include <vector>

std::string EncodeHexMnbVector(const std::vector<CMasternodeBroadcast>& vecMnb);
// False for text that is empty, of odd length or not hex, or whose bytes do not read as such a
// vector (cut, oversized, malformed); bytes after the vector are ignored. vecMnbOut holds the
// announcements in data order on success.
bool DecodeHexMnbVector(const std::string& strHexMnb, std::vector<CMasternodeBroadcast>& vecMnbOut);

#endif // ZORVANE_MASTERNODE_MASTERNODE_BROADCAST_HEX_H
