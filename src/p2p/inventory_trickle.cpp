/*
 * Drains a peer's queued inventory into batched announcements, holding back some transactions
 * between randomly timed trickles. Each pass first decides whether the trickle fires, then walks
 * the queue under cs_inventory, sorting entries into dropped, waiting or sent, and leaves the
 * waiting ones as the new queue.
 */
#include "p2p/inventory_trickle.h"

#include "crypto/hash.h"
#include "net/connman.h"
#include "net/inventory.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/poisson_send_time.h"
#include "p2p/message_limits.h"
#include "util/log.h"
#include "util/random.h"

#include <algorithm>
#include <vector>

const uint256& GetTrickleSalt()
{
    static const uint256 hashTrickleSalt = GetRandHash();
    return hashTrickleSalt;
}

bool TrickleLetsThrough(const uint256& hash, const uint256& salt)
{
    uint256 salted;
    // Hash and salt alone decide, so a transaction refused once is refused on each later pass too,
    // and waits for the trickle to fire.
    for (size_t i = 0; i < salted.size(); i++) salted.begin()[i] = hash.begin()[i] ^ salt.begin()[i];
    const uint256 digest = Hash(salted.begin(), salted.end());
    // The lowest byte of the little-endian number.
    return (digest.begin()[0] & 3) == 0;
}

void TrickleInventory(CNode* pto, CConnman& connman, int64_t nNowMicros)
{
    bool fSendTrickle = pto->fWhitelistedPeer;
    // The comparison is strict: a send time equal to nNowMicros does not fire yet. A whitelisted
    // peer's time is redrawn here as well, though it never has to wait for it.
    if (pto->nNextInvSendTime < nNowMicros) {
        fSendTrickle = true;
        pto->nNextInvSendTime = NextPoissonSendTime(nNowMicros, INVENTORY_BROADCAST_MEAN);
    }

    // Per item, the log's text would cost more than the rest of the walk.
    const bool fLogNet = LogCategoryEnabled("net");
    std::vector<CInv> vInv;
    {
        LOCK(pto->cs_inventory);
        std::vector<CInv>& vQueue = pto->vInvOutbox;
        vInv.reserve(std::min(MAX_INVENTORY_PER_MESSAGE, vQueue.size()));
        std::vector<CInv> vInvWait;
        vInvWait.reserve(vQueue.size());
        for (const CInv& inv : vQueue) {
            // Only transactions are dropped as known; a block or other item is announced even if
            // the filter holds it.
            if (inv.type == MSG_TX && pto->knownInvFilter.Contains(inv.hash)) continue;
            if (inv.type == MSG_TX && !fSendTrickle && !TrickleLetsThrough(inv.hash, GetTrickleSalt())) {
                if (fLogNet) {
                    LogPrint("net", "SendMessages -- queued inv(vInvWait): %s  index=%d peer=%d\n", inv.ToString(),
                             vInvWait.size(), pto->nId);
                }
                vInvWait.push_back(inv);
                continue;
            }
            // Inserted while the walk goes on, so a second copy of a transaction later in the
            // queue is dropped by the check above. Waiting entries are not inserted, or they would
            // be dropped on the next pass.
            pto->knownInvFilter.Insert(inv.hash);
            if (fLogNet) {
                LogPrint("net", "SendMessages -- queued inv: %s  index=%d peer=%d\n", inv.ToString(), vInv.size(),
                         pto->nId);
            }
            vInv.push_back(inv);
            if (vInv.size() >= MAX_INVENTORY_PER_MESSAGE) {
                LogPrint("net", "SendMessages -- pushing inv's: count=%d peer=%d\n", vInv.size(), pto->nId);
                connman.SendMsg(pto, 0, 0, NetCommand::INV, vInv);
                vInv.clear();
            }
        }
        vQueue = std::move(vInvWait);
    }
    // Empty when the sent entries filled whole batches exactly, and then no empty message goes
    // out.
    if (!vInv.empty()) {
        LogPrint("net", "SendMessages -- pushing tailing inv's: count=%d peer=%d\n", vInv.size(), pto->nId);
        connman.SendMsg(pto, 0, 0, NetCommand::INV, vInv);
    }
}
