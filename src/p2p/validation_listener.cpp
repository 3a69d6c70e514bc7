#include "p2p/validation_listener.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chain/validation_state.h"
#include "net/connman.h"
#include "p2p/node_state.h"
#include "util/time.h"

#include <cassert>
#include <vector>

std::unique_ptr<CRollingBloomFilter> recentRejects;
uint256 hashRejectsTip;
std::map<uint256, NodeId> mapBlockSources;
std::atomic<int64_t> nTimeLastTipUpdate{0};

namespace {
// What recentRejects remembers.
constexpr unsigned int RECENT_REJECTS_ELEMENTS = 120000;
constexpr double RECENT_REJECTS_FP_RATE = 0.000001;
} // namespace

PeerLogicValidation::PeerLogicValidation(CConnman* connmanIn) : connman(connmanIn)
{
    recentRejects = std::make_unique<CRollingBloomFilter>(RECENT_REJECTS_ELEMENTS, RECENT_REJECTS_FP_RATE);
}

void PeerLogicValidation::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork,
                                          bool fInitialDownload)
{
    const int nNewHeight = pindexNew->nHeight;
    connman->SetBestHeight(nNewHeight);

    if (!fInitialDownload) {
        // Newest first; a deeper reorganisation is announced by its top blocks only.
        std::vector<uint256> vHashes;
        for (const CBlockIndex* pindex = pindexNew; pindex != pindexFork && pindex != nullptr;
             pindex = pindex->pprev) {
            vHashes.push_back(pindex->GetBlockHash());
            if (vHashes.size() == BLOCK_ANNOUNCE_LIMIT) break;
        }

        {
            LOCK(connman->cs_vNodes);
            for (CNode* pnode : connman->vNodes) {
                if (!CConnman::IsNodeFullyConnected(pnode)) continue;
                // In 64 bits: a peer may announce any 32-bit starting height.
                const int nStartHeight = pnode->nPeerStartHeight;
                const int64_t nThreshold =
                    nStartHeight == -1 ? 0 : int64_t{nStartHeight} - BLOCK_ANNOUNCE_HEIGHT_MARGIN;
                if (nNewHeight <= nThreshold) continue;
                for (auto it = vHashes.rbegin(); it != vHashes.rend(); ++it) {
                    LOCK(pnode->cs_inventory);
                    pnode->vBlocksToAnnounce.push_back(*it);
                }
            }
        }
        // The announcements go out on the handler's next pass, not after its idle wait: a tip
        // that came over the network or from the miner reaches the peers at once.
        connman->WakeMessageHandler();
    }

    nTimeLastTipUpdate = GetTimeSeconds();
}

void PeerLogicValidation::BlockChecked(const CBlock& block, const CValidationState& state)
{
    LOCK(cs_main);
    const uint256 hash = block.GetHash();
    const auto it = mapBlockSources.find(hash);
    if (it == mapBlockSources.end()) return;

    int nDoS = 0;
    CNodeState* nodestate = GetNodeState(it->second);
    if (state.IsInvalid(nDoS) && nodestate != nullptr) {
        assert(state.GetRejectCode() < REJECT_INTERNAL);
        nodestate->vBlockRejects.push_back(
            {static_cast<uint8_t>(state.GetRejectCode()), state.GetRejectReason().substr(0, MAX_REJECT_REASON_LENGTH),
             hash});
        if (nDoS > 0) Misbehaving(it->second, nDoS);
    }
    mapBlockSources.erase(it);
}
