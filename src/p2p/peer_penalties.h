// The consequences of misbehaviour that the send cycle draws: the ban of a peer whose score
// crossed the threshold, and the rejects of invalid blocks the peer supplied.
#ifndef ZORVANE_P2P_PEER_PENALTIES_H
#define ZORVANE_P2P_PEER_PENALTIES_H

class CConnman;
class CNode;
struct CNodeState;

// Acts on fBanPending and clears it: a whitelisted peer is only warned about in the log; any
// other is marked for disconnection and its address banned for "-bantime" as misbehaving, unless
// the address is local (loopback or unset), which is never banned. Requires cs_main.
void ActOnPendingBan(CNode* pto, CNodeState& state, CConnman& connman);
// Sends a "reject" for each of vBlockRejects, in order, and empties the list. Requires cs_main.
void SendBlockRejects(CNode* pto, CNodeState& state, CConnman& connman);

#endif // ZORVANE_P2P_PEER_PENALTIES_H
