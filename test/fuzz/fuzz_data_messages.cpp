// Untrusted payloads of the address, inventory, request, ping, filter and reject messages, handed
// to the dispatcher on one peer past its version, on the regression-test network with a chain of
// the genesis block alone (as a node has it from its first start on): no payload crashes the node
// or escapes as anything but the stream's read failure, which the intake answers, and no ban score
// goes down. The first byte picks the command, the rest is the payload.
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "p2p/peer_logic_reset.h"
#include "p2p/process_message.h"
#include "p2p/validation_listener.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include "fuzz_chain_node.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <memory>
#include <string>

namespace {

const char* const COMMANDS[] = {"addr",    "sendheaders", "inv",        "getdata",   "getblocks", "getheaders",
                                "getaddr", "mempool",     "ping",       "pong",      "filterload", "filteradd",
                                "filterclear", "reject"};

struct FuzzPeer {
    FuzzPeer() { listener = std::make_unique<PeerLogicValidation>(&connman); }
    fuzz::ChainNode chain{{}, 0};
    CConnman connman;
    std::unique_ptr<PeerLogicValidation> listener;
    std::atomic<bool> interrupt{false};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzPeer fuzz;
    if (size == 0) return 0;
    const std::string command = COMMANDS[data[0] % std::size(COMMANDS)];

    ResetPeerLogicState();
    CNode node(1, NODE_NETWORK | NODE_BLOOMFILTER, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    InitializeNode(&node, fuzz.connman);
    node.nPeerVersion = PROTOCOL_VERSION;
    node.nRecvVersion = PROTOCOL_VERSION;
    CDataStream payload(data + 1, data + size, SER_NETWORK, PROTOCOL_VERSION);
    try {
        ProcessMessage(&node, command, payload, 0, fuzz.connman, fuzz.interrupt);
    } catch (const std::ios_base::failure&) {
    }
    CNodeStateStats stats;
    if (!GetNodeStateStats(node.nId, stats) || stats.nBanScore < 0) std::abort();
    bool fUpdate = false;
    FinalizeNode(node.nId, fUpdate);
    return 0;
}
