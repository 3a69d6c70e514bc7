// The second tier for the fuzz targets that feed it: the masternode list with its payments,
// SwiftLock, sporks and synchronisation, governance and mixing, installed into their seams as
// start-up installs them, on the committed regtest chain (fuzz_chain_node.h). One masternode is
// known: its keys are fixed and its collateral lives in a stored lookup (regtest's chain holds
// none), so that a target can sign pings, votes and queues as that masternode. Reset empties every
// store and lists the masternode again, so that each input starts from the same state.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_H
#define ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_H

#include "chain/chainstate_globals.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_client.h"
#include "cloakpay/cloakpay_layer.h"
#include "cloakpay/cloakpay_server.h"
#include "governance/governance_layer.h"
#include "governance/governance_manager.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "mining/masternode_mining_hooks.h"
#include "masternode/active_masternode.h"
#include "masternode/collateral_lookup.h"
#include "masternode/local_masternode_identity.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_layer.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_payments.h"
#include "masternode/masternode_ping.h"
#include "masternode/masternode_sync.h"
#include "masternode/swiftlock.h"
#include "masternode/tip_subscribers.h"
#include "mempool/txmempool.h"
#include "net/endpoint.h"
#include "net/lookup.h"
#include "net/netfulfilledman.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "textforms/message_signer.h"
#include "util/process_settings.h"
#include "util/time.h"
#include "wallet/cloakpay_denominations.h"

#include "fuzz_chain_node.h"
#include "fuzz_util.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// A key made from a fixed secret: the same in every run.
inline CKey FixedKey(unsigned char seed)
{
    std::vector<unsigned char> secret(32, 0);
    secret[31] = seed;
    CKey key;
    key.Set(secret.begin(), secret.end(), true);
    Check(key.IsValid());
    return key;
}

inline uint256 ActiveBlockHash(int nHeight)
{
    LOCK(cs_main);
    return chainActive[nHeight]->GetBlockHash();
}

inline int TipHeight()
{
    LOCK(cs_main);
    return chainActive.Height();
}

// The active tip to every layer's tip handler, as after a block.
inline void NotifyActiveTip(CConnman& connman)
{
    const CBlockIndex* pindexTip = nullptr;
    {
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
    }
    NotifyTipSubscribers(pindexTip, &connman);
}

// Signs the text into vchSig with the key; the signer never fails on a valid key.
inline void SignText(const std::string& text, std::vector<unsigned char>& vchSig, const CKey& key)
{
    Check(CMessageSigner::SignMessage(text, vchSig, key));
}

class SecondTier
{
public:
    // The block that holds the collateral, and how far below the tip the listed entry's ping names.
    static constexpr int COLLATERAL_HEIGHT = 100;
    static constexpr int PING_DEPTH = 12;

    SecondTier()
        : keyCollateral(FixedKey(1)), pubKeyCollateral(keyCollateral.GetPubKey()), keyMasternode(FixedKey(2)),
          pubKeyMasternode(keyMasternode.GetPubKey())
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(uint256S("01"), 0));
        mtx.vout.emplace_back(MASTERNODE_COLLATERAL, GetScriptForDestination(pubKeyCollateral.GetID()));
        const CTransaction tx(mtx);
        outpoint = COutPoint(tx.GetHash(), 0);
        auto collaterals = std::make_shared<CStoredCollaterals>();
        collaterals->Add(tx, 0, COLLATERAL_HEIGHT, ActiveBlockHash(COLLATERAL_HEIGHT));
        SetCollateralLookup(collaterals);
        CNetAddress address;
        Check(LookupAddress("1.2.3.4", address, false));
        endpoint = CNetEndpoint(address, static_cast<uint16_t>(Params().GetDefaultPort()));
        // In start-up's order: the list (with sporks, synchronisation, payments and SwiftLock),
        // governance, then mixing.
        InstallMasternodeLayer();
        InstallGovernanceLayer();
        InstallCloakPayLayer();
        CCloakPay::InitDenominations();
    }
    SecondTier(const SecondTier&) = delete;
    SecondTier& operator=(const SecondTier&) = delete;

    // A ping of the known masternode naming the active block nDepth below the tip, signed at
    // nSigTime.
    CMasternodePing Ping(int nDepth, int64_t nSigTime) const
    {
        CMasternodePing ping;
        ping.vin = CTxIn(outpoint);
        ping.blockHash = ActiveBlockHash(TipHeight() - nDepth);
        ping.sigTime = nSigTime;
        SignText(ping.SignedText(), ping.vchSig, keyMasternode);
        return ping;
    }

    // The known masternode's announcement, signed at nSigTime with the given last ping.
    CMasternodeBroadcast Announcement(int64_t nSigTime, const CMasternodePing& ping) const
    {
        CMasternodeBroadcast mnb(endpoint, outpoint, pubKeyCollateral, pubKeyMasternode, PROTOCOL_VERSION);
        mnb.sigTime = nSigTime;
        mnb.lastPing = ping;
        SignText(mnb.SignedText(), mnb.vchSig, keyCollateral);
        return mnb;
    }

    // Every store of the tier and the pool emptied, the synchronisation at nStage (a
    // MasternodeSyncStage past INITIAL), the active tip's height cached by every store that
    // caches one, the known masternode listed (announced two hours ago, pinged ten minutes ago)
    // and checked. As that masternode itself when fMasternode: its keys are the local ones and it
    // is started.
    void Reset(int nStage, bool fMasternode, CConnman& connman)
    {
        {
            LOCK(masternodeRegistry.cs);
            masternodeRegistry.ClearAll();
            masternodeRegistry.mMnbRecoveryAsked.clear();
            masternodeRegistry.mMnbRecoveryGoodReplies.clear();
            masternodeRegistry.listMnbFetchQueue.clear();
            masternodeRegistry.vecGovernanceRecheck.clear();
            masternodeRegistry.fEntriesAdded = false;
            masternodeRegistry.fEntriesRemoved = false;
        }
        masternodePayments.Clear();
        {
            // Clear keeps the voters' records; an earlier input's vote would refuse this one's.
            LOCK2(masternodePayments.cs_mapMasternodeBlocks, masternodePayments.cs_mapMasternodePaymentVotes);
            masternodePayments.mapLastVoteHeight.clear();
            masternodePayments.mapMissedVotes.clear();
        }
        governance.Clear();
        swiftLockManager.Clear();
        mempool.Clear();
        fulfilledRequestMan.Clear();
        {
            LOCK(cs_mapnxtx);
            mapNXTX.clear();
        }
        mixingServer.ResetSession();
        mixingClient.ResetMixing();
        syncTracker.Reset();
        while (syncTracker.GetStage() != nStage && syncTracker.GetStage() != MASTERNODE_SYNC_FINISHED) {
            syncTracker.SwitchToNextAsset();
        }
        // As start-up gives it once the chain is loaded: the first input of a run sees the tip
        // height every later one sees.
        NotifyActiveTipHeight();

        const int64_t nNow = GetTime();
        Check(masternodeRegistry.Add(CMasternode(Announcement(nNow - 2 * 60 * 60, Ping(PING_DEPTH, nNow - 10 * 60)))));
        masternodeRegistry.Check();

        fMasternodeMode = fMasternode;
        localMasternode.Reset();
        SetLocalMasternodeKey(fMasternode ? pubKeyMasternode : CPubKey());
        if (fMasternode) {
            localMasternode.SetKeys(keyMasternode, pubKeyMasternode);
            {
                LOCK(localMasternode.cs);
                localMasternode.nType = MASTERNODE_REMOTE;
                localMasternode.endpoint = endpoint;
            }
            localMasternode.ManageState(connman);
        }
    }

    // First: its set-up starts the signing context the keys need and builds the chain that holds
    // the collateral.
    ChainNode chain{};
    CKey keyCollateral;
    CPubKey pubKeyCollateral;
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    COutPoint outpoint;
    CNetEndpoint endpoint;
};

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_SECOND_TIER_H
