// The node the harness runs, wired as start-up will wire it: the signing context, the chain state
// in the data directory with the genesis block, the pool, the regtest chain fixture loaded, the
// held alerts feeding the status texts, and the peer logic attached to the node signals with its
// validation listener. Options it reads:
//   -fixture=<block file>      blocks to load (the committed fixture's blk00000.dat)
//   -fixtureheight=<n>         load only blocks 1..n of it (default: all)
//   -mocktime=<seconds>        the mock clock from the start (0: the real clock)
//   -testalertpubkey=<hex>     the alert key of the selected network, for alerts a test signs
//   -alerts, -peerbloomfilters as the node reads them
#ifndef ZORVANE_TEST_HARNESS_HARNESS_NODE_H
#define ZORVANE_TEST_HARNESS_HARNESS_NODE_H

#include "key/pubkey.h"
#include "p2p/validation_listener.h"

#include <cstdint>
#include <memory>

class CConnman;

class HarnessNode
{
public:
    // Everything up to the peer logic, which needs the connection manager. Throws
    // std::runtime_error with the reason when the chain state cannot be set up or the fixture
    // does not load.
    HarnessNode();
    // Detaches the peer logic (when attached) and closes the chain state.
    ~HarnessNode();
    HarnessNode(const HarnessNode&) = delete;
    HarnessNode& operator=(const HarnessNode&) = delete;

    // The services the node offers its peers.
    uint64_t LocalServices() const { return nLocalServices; }

    // Registers the validation listener and connects the node signals, before connman starts.
    void AttachPeerLogic(CConnman& connman);
    // The reverse, after connman has stopped.
    void DetachPeerLogic();

private:
    std::unique_ptr<ECCVerifyHandle> eccHandle;
    std::unique_ptr<PeerLogicValidation> listener;
    uint64_t nLocalServices = 0;
};

#endif // ZORVANE_TEST_HARNESS_HARNESS_NODE_H
