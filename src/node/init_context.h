// The values the start-up sequence carries from step to step.
#ifndef ZORVANE_NODE_INIT_CONTEXT_H
#define ZORVANE_NODE_INIT_CONTEXT_H

#include <cstdint>
#include <sstream>
#include <string>

class CChainParams;
class CScheduler;

namespace boost {
class thread_group;
}

struct AppInitContext {
    AppInitContext(boost::thread_group& threadGroupIn, CScheduler& schedulerIn)
        : threadGroup(threadGroupIn), scheduler(schedulerIn)
    {
    }

    // The entry's thread group, which every long-lived thread of start-up joins, and its
    // scheduler.
    boost::thread_group& threadGroup;
    CScheduler& scheduler;

    // Step 2: the selected network's parameters.
    const CChainParams* chainparams = nullptr;
    // Step 2: -maxconnections as given, the limit used, and the file descriptors available.
    int nUserMaxConnections = 0;
    int nMaxConnections = 0;
    int nFD = 0;
    // Step 2: no wallet is loaded (-disablewallet, or a program without a wallet).
    bool fDisableWallet = false;
    // Step 2: the wallet file name (-wallet), a bare name inside the data directory from step 4.
    std::string strWalletFile;
    // Step 2: the services offered to peers.
    uint64_t nLocalServices = 0;
    // Step 4: the network data directory.
    std::string strDataDir;
    // Step 4: errors collected while the wallet loads, reported at node start.
    std::ostringstream strErrors;
};

#endif // ZORVANE_NODE_INIT_CONTEXT_H
