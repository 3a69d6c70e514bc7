/*
 * Builds a working node inside the test process and takes it down again. Construction goes from
 * the signing context through options and clock to the databases, the block index and finally the
 * fixture blocks, each step relying on those before it. The chain state lives in globals, not in
 * the object, so destruction has to release it explicitly, in roughly the reverse order. Peer
 * logic is attached separately, once a connection manager exists.
 */
#include "harness_node.h"

#include "chain/block_index_load.h"
#include "chain/block_tree_db.h"
#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chain/coins_db.h"
#include "chain/validation_interface.h"
#include "chain/flush_state.h"
#include "chainfixture/block_file.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "mempool/mempool_hooks.h"
#include "net/node_signals.h"
#include "net/peer_address.h"
#include "node/option_defaults.h"
#include "p2p/alert_store.h"
#include "p2p/peer_logic_signals.h"
#include "p2p/version_message.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/client_version.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "validation/block_acceptance.h"
#include "validation/genesis_setup.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t DATABASE_CACHE_BYTES = 8 << 20;

void LoadFixtureBlocks(const CChainParams& params)
{
    const std::string strPath = GetArgString("-fixture", "");
    if (strPath.empty()) return;
    const std::vector<CBlock> blocks = chainfixture::ParseBlockFile(chainfixture::ReadFileBytes(strPath), params.MessageStart());
    // The default is the last block in the file: 201 blocks give height 200. A file with no blocks
    // gives -1 and is refused below.
    const int64_t nHeight = GetArgInt64("-fixtureheight", static_cast<int64_t>(blocks.size()) - 1);
    if (nHeight < 0 || nHeight >= static_cast<int64_t>(blocks.size())) {
        throw std::runtime_error("-fixtureheight out of range: " + std::to_string(nHeight));
    }
    // Starts at 1 because index 0 is the genesis block's place, and InitBlockIndex has run by
    // then.
    for (int64_t h = 1; h <= nHeight; ++h) {
        if (!ProcessNewBlock(params, &blocks[h], true, nullptr, nullptr)) {
            throw std::runtime_error("fixture block " + std::to_string(h) + " refused");
        }
    }
    LOCK(cs_main);
    // An accepted block need not end up on the active chain, so the resulting height is checked
    // too. It must match exactly; a longer chain also fails.
    if (chainActive.Height() != nHeight) throw std::runtime_error("fixture did not become the chain");
    LogPrintf("harness: fixture loaded to height %d\n", chainActive.Height());
}

} // namespace

HarnessNode::HarnessNode()
{
    ECC_Start();
    eccHandle = std::make_unique<ECCVerifyHandle>();
    const CChainParams& params = Params();

    const std::string strAlertKey = GetArgString("-testalertpubkey", "");
    if (!strAlertKey.empty()) {
        // Replaces just the alert key; the other two are passed back unchanged.
        SwapNetworkPublicKeysForTesting(params.NetworkIDString(),
                                        {ParseHex(strAlertKey), params.SporkPubKey(), params.LighthouseKey()});
    }
    fAlerts = GetArgBool("-alerts", DEFAULT_ALERTS);
    InstallAlertWarningScan();
    const int64_t nMockTime = GetArgInt64("-mocktime", 0);
    // Set ahead of the chain load, so that code asking for the mockable time while blocks are
    // processed already gets this value.
    if (nMockTime != 0) SetMockTime(nMockTime);

    InstallMempoolHooks();
    pblocktree = std::make_unique<CBlockTreeDB>(DATABASE_CACHE_BYTES);
    pcoinsdbview = std::make_unique<CCoinsViewDB>(DATABASE_CACHE_BYTES);
    // The cache keeps a raw pointer to the database view, which must therefore outlive it.
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    {
        LOCK(cs_main);
        if (!LoadBlockIndex(params)) throw std::runtime_error("Error loading block database");
    }
    if (!InitBlockIndex(params)) throw std::runtime_error("Error initializing block database");
    LoadFixtureBlocks(params);

    strUserAgent = FormatUserAgent(strClientName, CLIENT_VERSION, {});
    nLocalServices = NODE_NETWORK;
    if (GetArgBool("-peerbloomfilters", DEFAULT_PEERBLOOMFILTERS)) nLocalServices |= NODE_BLOOMFILTER;
}

// The flush comes while the coin views and the block tree database still exist. Then the cache
// goes before the view it points to, and the verify handle before ECC_Stop ends the context.
HarnessNode::~HarnessNode()
{
    DetachPeerLogic();
    FlushStateToDisk();
    UnloadBlockIndex();
    pcoinsTip.reset();
    pcoinsdbview.reset();
    pblocktree.reset();
    eccHandle.reset();
    ECC_Stop();
}

void HarnessNode::AttachPeerLogic(CConnman& connman)
{
    listener = std::make_unique<PeerLogicValidation>(&connman);
    RegisterValidationInterface(listener.get());
    ConnectNodeSignals(GetNodeSignals());
}

void HarnessNode::DetachPeerLogic()
{
    // Makes a second call harmless: the destructor calls this even if the owner has already
    // detached, or never attached.
    if (!listener) return;
    DisconnectNodeSignals(GetNodeSignals());
    // Registration was given a raw pointer, so it is withdrawn before the listener is destroyed.
    UnregisterValidationInterface(listener.get());
    listener.reset();
}
