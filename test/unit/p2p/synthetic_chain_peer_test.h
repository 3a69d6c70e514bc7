// Peers over socket pairs in front of a synthetic active chain (headers only, in the node's block
// map): the validation listener exists, the best header is the tip, and the clock stands a minute
// after the tip, so the node is out of initial download and may fetch announced blocks at once.
#ifndef ZORVANE_TEST_UNIT_P2P_SYNTHETIC_CHAIN_PEER_TEST_H
#define ZORVANE_TEST_UNIT_P2P_SYNTHETIC_CHAIN_PEER_TEST_H

#include "chain/chainstate_globals.h"
#include "chain/initial_download.h"
#include "mempool/txmempool.h"
#include "p2p/validation_listener.h"
#include "p2p/version_message.h"
#include "util/time.h"

#include "chain/chain_globals_test_util.h"
#include "peer_messages_test_util.h"

#include <memory>
#include <vector>

namespace p2ptest {

class SyntheticChainPeerTest : public PeerMessagesTest
{
protected:
    static constexpr int CHAIN_HEIGHT = 700;

    void SetUp() override
    {
        PeerMessagesTest::SetUp();
        listener = std::make_unique<PeerLogicValidation>(&connman);
        chain = active.Activate(CHAIN_HEIGHT);
        LOCK(cs_main);
        pindexBestHeader = chain.back();
        SetMockTime(chain.back()->GetBlockTime() + 60);
        ResetInitialBlockDownloadLatch();
    }
    void TearDown() override
    {
        {
            LOCK(cs_main);
            pindexBestHeader = nullptr;
        }
        fWantTxRelay = true;
        mempool.Clear();
        SetMockTime(0);
        ResetInitialBlockDownloadLatch();
        PeerMessagesTest::TearDown();
        listener.reset();
    }

    std::unique_ptr<PeerLogicValidation> listener;
    chaintest::ActiveChainFixture active;
    std::vector<CBlockIndex*> chain;
};

} // namespace p2ptest

#endif // ZORVANE_TEST_UNIT_P2P_SYNTHETIC_CHAIN_PEER_TEST_H
