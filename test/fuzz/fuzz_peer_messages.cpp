// Arbitrary messages from a peer through the whole intake: the first input byte picks the command
// (one the peer logic handles, one it hands on, or an unknown one) and whether the peer has sent its
// "version" already; the rest is the payload, framed with its true checksum. Whatever the bytes, the
// intake must neither crash nor let an exception out, a ban score never goes down, and a peer is
// never taken at a version below the oldest the node talks to.
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/process_messages.h"
#include "util/base_chain_params.h"
#include "util/log.h"

#include "fuzz_peer.h"
#include "fuzz_util.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using fuzz::Check;

const char* const COMMANDS[] = {"version", "verack",   "headers", "block", "alert",
                                "lhnotice", "filterload", "spork",   "mnb",   "nosuchcmd"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Lines logged before a debug log is open would pile up in memory: none is kept.
    static const bool selected = (SelectParams(CBaseChainParams::REGTEST), fPrintToDebugLog = false, true);
    (void)selected;
    // Signed messages ("alert", "spork", "lhnotice", ...) are verified as the node verifies them.
    fuzz::StartSignatures();
    if (size == 0 || size > MAX_MESSAGE_PAYLOAD) return 0;
    const char* command = COMMANDS[data[0] % (sizeof(COMMANDS) / sizeof(COMMANDS[0]))];
    const bool fVersioned = data[0] & 0x80;

    static CConnman connman;
    ResetPeerLogicState();
    CNode node(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    InitializeNode(&node, connman);
    if (fVersioned) {
        node.nPeerVersion = PROTOCOL_VERSION;
        node.SetSendVersion(PROTOCOL_VERSION);
    }

    fuzz::Deliver(node, fuzz::Frame(command, data + 1, size - 1));
    std::atomic<bool> interrupt{false};
    const int nScoreBefore = fuzz::BanScore(node.nId);
    ProcessMessages(&node, connman, interrupt);
    Check(fuzz::BanScore(node.nId) >= nScoreBefore);
    Check(node.nPeerVersion == 0 || node.nPeerVersion >= MIN_PEER_PROTO_VERSION);

    bool fUpdate = false;
    FinalizeNode(node.nId, fUpdate);
    return 0;
}
