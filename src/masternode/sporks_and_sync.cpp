#include "masternode/sporks_and_sync.h"

#include <mutex>

void InstallSporksAndSync()
{
    // Each seam wraps what is installed before it: installing twice would wrap twice.
    static std::once_flag once;
    std::call_once(once, [] {
        InstallSporkSeams();
        InstallSyncSeams();
    });
}
