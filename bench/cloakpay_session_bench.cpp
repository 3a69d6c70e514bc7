// A whole mixing session on the masternode's side, from admission to commit: three wallets' "nxa",
// the queue made ready, three entries of nine inputs each (each checked against the coins and by
// a dry run through the pool), the final transaction, the 27 signatures checked and the commit
// with its broadcast record. Beside it, the anchor: the 27 signature checks alone.
#include "in_memory_chain_state.h"
#include "signing_context.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "cloakpay/cloakpay.h"
#include "cloakpay/cloakpay_server.h"
#include "cloakpay/mixing_seams.h"
#include "masternode/active_masternode.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_man.h"
#include "mempool/txmempool.h"
#include "mining/masternode_mining_hooks.h"
#include "net/connman.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "script/keystore.h"
#include "script/script_flags.h"
#include "script/sigchecker.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "script/verify.h"
#include "serialize/version.h"
#include "util/process_settings.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three wallets of nine inputs make the 27 signatures of a session. DENOM is what each mixed coin
// and output is worth and DENOM_BITS is what the wallets announce in their "nxa", so the two have
// to change together.
constexpr int WALLETS = 3;
constexpr int INPUTS = 9;
constexpr CAmount DENOM = 10000100; // 0.100001
constexpr int DENOM_BITS = 4;

// Reports a finished sync to whatever asks the mining hooks for the stage; no syncing takes place
// in this process.
class SyncedStage : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return MASTERNODE_SYNC_FINISHED; }
};

// A masternode over an in-memory chain state, listed in its own
// masternode list; three wallet peers without sockets (what they are sent is dropped), each with
// a collateral and nine coins of one denomination, all paying one key. Torn down afterwards.
class MixingNode
{
public:
    MixingNode()
    {
        StartSigningContextOnce();
        fMasternodeMode = true;
        SetMasternodeMiningHooks(std::make_shared<SyncedStage>());
        // The draw is fixed at the top of its range (nMax = 100 gives 99), so each session meets
        // the same draws.
        SetMixingDraws([](int nMax) { return nMax - 1; }); // nothing is charged
        CCloakPay::InitDenominations();

        // The key, the keystore and the script come before MakeCoins, which pays every coin to the
        // script and signs the collaterals, and before ListLocalMasternode, which puts the key
        // into the broadcast.
        key.MakeNewKey(true);
        keystore.AddKey(key);
        script = GetScriptForDestination(key.GetPubKey().GetID());
        MakeCoins();
        ListLocalMasternode();
        for (int i = 0; i < WALLETS; ++i) {
            const CPeerAddress addr(CNetEndpoint(IpAddress(i), 18444), NODE_NETWORK);
            peers.push_back(std::make_unique<CNode>(i, NODE_NETWORK, 0, INVALID_SOCKET, addr, "", true, false));
            peers.back()->nPeerVersion = PROTOCOL_VERSION;
            // No version messages are exchanged with these peers, so the protocol version and the
            // finished handshake are set by hand.
            peers.back()->fHandshakeDone = true;
        }
        LOCK(connman.cs_vNodes);
        // connman gets bare pointers; peers keeps the ownership.
        for (auto& peer : peers) connman.vNodes.push_back(peer.get());
    }
    ~MixingNode()
    {
        {
            // The members go in reverse order, peers before connman, so the list is emptied here,
            // before the nodes it points to are freed.
            LOCK(connman.cs_vNodes);
            connman.vNodes.clear();
        }
        {
            // The server, the broadcast map, the registry and the local masternode are globals
            // that outlive this object; the next benchmark builds its own MixingNode on them.
            LOCK(mixingServer.cs_nocmix);
            mixingServer.ResetSession();
            mixingServer.vecQueues.clear();
        }
        {
            LOCK(cs_mapnxtx);
            mapNXTX.clear();
        }
        {
            LOCK(masternodeRegistry.cs);
            masternodeRegistry.ClearAll();
        }
        localMasternode.Reset();
        SetMixingDraws({});
        SetMasternodeMiningHooks(nullptr);
        fMasternodeMode = false;
    }
    MixingNode(const MixingNode&) = delete;
    MixingNode& operator=(const MixingNode&) = delete;

    // One session from the first "nxa" to the commit; false when it did not commit.
    bool RunSession()
    {
        for (int i = 0; i < WALLETS; ++i) Deliver(i, NetCommand::NXA, static_cast<int32_t>(DENOM_BITS), collaterals[i]);
        mixingServer.CheckForCompleteQueue(connman);
        for (int i = 0; i < WALLETS; ++i) Deliver(i, NetCommand::NXI, entries[i]);
        // Only the first session signs; later ones send the same signatures again. A first run
        // outside the timing therefore keeps the wallets' signing out of the measurement.
        if (scriptSigs.empty()) SignFinalTransaction();
        for (int i = 0; i < WALLETS; ++i) Deliver(i, NetCommand::NXS, scriptSigs[i]);
        LOCK(mixingServer.cs_nocmix);
        // The idle state alone does not show a commit, so a broadcast record is asked for too. A
        // record left by an earlier session would meet this test as well, hence ForgetBroadcasts
        // between runs.
        return mixingServer.nState == POOL_STATE_IDLE && !mapNXTX.empty();
    }

    // The signature checks of the session alone: each signed input of the final transaction
    // against its coin's script, with the server's flags.
    bool CheckSignaturesOnly() const
    {
        // Needs a RunSession first, which fills txSigned; with no inputs the result would be true.
        // The &= does not stop at a failure, so every call does the same number of checks.
        bool fAll = true;
        for (unsigned int n = 0; n < txSigned.vin.size(); ++n) {
            fAll &= VerifyScript(txSigned.vin[n].scriptSig, script,
                                 SCRIPT_VERIFY_P2SH | SCRIPT_VERIFY_STRICTENC | SCRIPT_ENABLE_SIGHASH_FORKID,
                                 MutableTransactionSignatureChecker(&txSigned, n));
        }
        return fAll;
    }

    static void ForgetBroadcasts()
    {
        LOCK(cs_mapnxtx);
        mapNXTX.clear();
    }

private:
    static CNetAddress IpAddress(int i)
    {
        CNetAddress address;
        const unsigned char ip[4] = {10, 0, 0, static_cast<unsigned char>(i + 1)};
        address.SetRaw(NET_IPV4, ip);
        return address;
    }

    // Tags are never reused, so each coin has its own outpoint: wallet 0 takes tag 1 for its
    // collateral and 2 to 10 for its mixed coins, wallet 1 takes 11 to 20 and wallet 2 takes 21 to
    // 30.
    void MakeCoins()
    {
        LOCK(cs_main);
        uint32_t nTag = 1;
        for (int i = 0; i < WALLETS; ++i) {
            const COutPoint funding = NewCoin(nTag++, 1 * PILTS_PER_COIN);
            CMutableTransaction collateral;
            collateral.vin.emplace_back(funding);
            // The output is CLOAKPAY_COLLATERAL less than the coin it spends; that difference is
            // the fee the collateral offers.
            collateral.vout.emplace_back(1 * PILTS_PER_COIN - CLOAKPAY_COLLATERAL, script);
            SignSignature(keystore, script, collateral, 0, SIGHASH_ALL);
            collaterals.emplace_back(collateral);

            CNocMixEntry entry;
            for (int n = 0; n < INPUTS; ++n) {
                // The inputs go in unsigned: a signature covers the outputs of the final
                // transaction, which does not exist yet.
                entry.vecMixTxIn.emplace_back(CTxIn(NewCoin(nTag++, DENOM)), CScript());
                CKey fresh;
                fresh.MakeNewKey(true);
                // One output for each input, of the same value, so an entry balances exactly. The
                // fresh key is dropped at once, as nothing here spends these outputs.
                entry.vecTxOut.emplace_back(DENOM, GetScriptForDestination(fresh.GetPubKey().GetID()));
            }
            entry.txCollateral = collaterals.back();
            entries.push_back(entry);
        }
    }
    COutPoint NewCoin(uint32_t nTag, CAmount nValue)
    {
        // The tag fills the first four bytes of the hash. The coin is entered at height 1 and not
        // as a coinbase, so no maturity rule applies to it. The caller holds cs_main.
        uint256 hash;
        *reinterpret_cast<uint32_t*>(hash.begin()) = nTag;
        const COutPoint outpoint(hash, 0);
        pcoinsTip->AddCoin(outpoint, Coin(CTxOut(nValue, script), 1, false), false);
        return outpoint;
    }

    void ListLocalMasternode()
    {
        CKey keyMasternode;
        keyMasternode.MakeNewKey(true);
        // The same outpoint and masternode key go into localMasternode and into the registry
        // entry, which is what ties the two together.
        const COutPoint outpoint(uint256S("0c0c"), 0);
        {
            LOCK(localMasternode.cs);
            localMasternode.outpointCollateral = outpoint;
        }
        localMasternode.SetKeys(keyMasternode, keyMasternode.GetPubKey());
        CMasternodeBroadcast mnb(CNetEndpoint(IpAddress(100), 18444), outpoint, key.GetPubKey(),
                                 keyMasternode.GetPubKey(), PROTOCOL_VERSION);
        masternodeRegistry.Add(CMasternode(mnb));
    }

    template <typename... Args>
    void Deliver(int i, const char* pszCommand, const Args&... args)
    {
        // The arguments are written one after another with no separators, so their order and types
        // must be those the server reads; this is why RunSession casts the denomination to
        // int32_t. The handler runs in the calling thread, so the message has been dealt with on
        // return.
        CDataStream vRecv(SER_NETWORK, PROTOCOL_VERSION);
        (vRecv << ... << args);
        mixingServer.ProcessMessage(peers[i].get(), pszCommand, vRecv, connman);
    }

    // The wallets' signatures of the final transaction the first session built; every later one
    // builds the same.
    void SignFinalTransaction()
    {
        {
            LOCK(mixingServer.cs_nocmix);
            // A copy is signed; the server's own transaction gets its signatures only through the
            // "nxs" messages.
            txSigned = mixingServer.finalMutableTransaction;
        }
        for (unsigned int n = 0; n < txSigned.vin.size(); ++n) {
            // One key signs for all three wallets, as every coin pays the same script. With
            // ANYONECANPAY a signature covers its own input and all the outputs, but not the other
            // inputs.
            SignSignature(keystore, script, txSigned, n, SIGHASH_ALL | SIGHASH_ANYONECANPAY);
        }
        scriptSigs.resize(WALLETS);
        for (int i = 0; i < WALLETS; ++i) {
            // Each signed input is handed back to its wallet by outpoint, so the order of inputs
            // in the final transaction does not matter.
            for (const CMixTxIn& txin : entries[i].vecMixTxIn) {
                for (const CTxIn& signedIn : txSigned.vin) {
                    if (signedIn.prevout == txin.prevout) scriptSigs[i].push_back(signedIn);
                }
            }
        }
    }

    // Declared first, so it is built before the other members and destroyed after them.
    InMemoryChainState chainState;
    CKey key;
    CBasicKeyStore keystore;
    CScript script;
    CConnman connman;
    std::vector<std::unique_ptr<CNode>> peers;
    std::vector<CTransaction> collaterals;
    std::vector<CNocMixEntry> entries;
    // One list of signed inputs per wallet, empty until the first session has been signed;
    // RunSession takes the emptiness as its cue to sign.
    std::vector<std::vector<CTxIn>> scriptSigs;
    CMutableTransaction txSigned;
};

void MixingSessionAdmissionToCommit(benchmark::State& state)
{
    MixingNode node;
    // This untimed session makes the signatures that the timed ones send again. After
    // SkipWithError the loop below does not run.
    if (!node.RunSession()) state.SkipWithError("the session did not commit");
    for (auto _ : state) {
        state.PauseTiming();
        MixingNode::ForgetBroadcasts();
        state.ResumeTiming();
        if (!node.RunSession()) {
            state.SkipWithError("the session did not commit");
            break;
        }
    }
}
BENCHMARK(MixingSessionAdmissionToCommit)->Unit(benchmark::kMillisecond);

void MixingSessionSignatureChecksAlone(benchmark::State& state)
{
    MixingNode node;
    // The session is run only for the signed transaction it leaves behind; the loop then times its
    // 27 checks without messages, pool or commit.
    if (!node.RunSession()) state.SkipWithError("the session did not commit");
    for (auto _ : state) {
        if (!node.CheckSignaturesOnly()) {
            state.SkipWithError("a signature did not check");
            break;
        }
    }
}
BENCHMARK(MixingSessionSignatureChecksAlone)->Unit(benchmark::kMillisecond);

} // namespace
