/*
 * Keeps the node's own masternode key and outpoint behind one mutex and hands out copies, so no
 * caller holds a reference into the guarded state.
 */
#include "masternode/local_masternode_identity.h"

#include "util/process_settings.h"

#include <mutex>

namespace {
std::mutex mutexIdentity;
CPubKey pubKeyLocal;
COutPoint outpointLocal;
} // namespace

void SetLocalMasternodeKey(const CPubKey& pubKeyMasternode)
{
    std::lock_guard<std::mutex> lock(mutexIdentity);
    pubKeyLocal = pubKeyMasternode;
}

void SetLocalMasternodeOutpoint(const COutPoint& outpoint)
{
    std::lock_guard<std::mutex> lock(mutexIdentity);
    outpointLocal = outpoint;
}

CPubKey LocalMasternodeKey()
{
    std::lock_guard<std::mutex> lock(mutexIdentity);
    return pubKeyLocal;
}

COutPoint LocalMasternodeOutpoint()
{
    std::lock_guard<std::mutex> lock(mutexIdentity);
    return outpointLocal;
}

bool IsLocalMasternodeKey(const CPubKey& pubKeyMasternode)
{
    // An invalid key is refused before the comparison, so it cannot match a stored key that is
    // invalid too. LocalMasternodeKey takes the mutex itself; it must not be held here.
    return fMasternodeMode && pubKeyMasternode.IsValid() && LocalMasternodeKey() == pubKeyMasternode;
}
