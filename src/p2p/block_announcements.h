// Announcing new blocks to a peer: as "headers" when the peer asked for that and the queued blocks
// connect to what it knows on the active chain, else by an "inv" of the newest one.
#ifndef ZORVANE_P2P_BLOCK_ANNOUNCEMENTS_H
#define ZORVANE_P2P_BLOCK_ANNOUNCEMENTS_H

class CConnman;
class CNode;
struct CNodeState;

// Announces nothing while any queued hash awaits its sync (AwaitsSync). Otherwise resolves the
// peer's best block, then announces vBlocksToAnnounce and empties it. Headers go out
// when the peer prefers them, at most BLOCK_ANNOUNCE_LIMIT hashes wait, every one is on the
// active chain and each extends the one before, and the first the peer does not know has a
// parent the peer knows (or none); the headers it already knows at the front are left out, and
// the last one sent becomes pindexLastHeaderSent. Otherwise only the newest hash is queued as a
// block inventory item, unless the peer knows that header. Requires cs_main; takes the node's
// cs_inventory. Every queued hash must be in mapBlockIndex.
void AnnounceBlocks(CNode* pto, CNodeState& state, CConnman& connman);

#endif // ZORVANE_P2P_BLOCK_ANNOUNCEMENTS_H
