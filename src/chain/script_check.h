// One deferred input script check: the input's script of a transaction against the script of the
// output it spends, run later on the calling thread or on a script-check thread.
#ifndef ZORVANE_CHAIN_SCRIPT_CHECK_H
#define ZORVANE_CHAIN_SCRIPT_CHECK_H

#include "primitives/script.h"
#include "script/script_error.h"

#include <memory>
#include <utility>

class CTransaction;
class SigHashCache;

class CScriptCheck
{
public:
    // An empty check: no transaction, result SCRIPT_ERR_UNKNOWN_ERROR. Only a swap target.
    CScriptCheck() = default;
    // Copies the spent output's script; txToIn must outlive the check. sighashCacheIn, when given,
    // is built over txToIn and shared by the checks of its inputs.
    CScriptCheck(const CScript& scriptPubKeyIn, const CTransaction& txToIn, unsigned int nInIn, unsigned int nFlagsIn,
                 bool cacheStoreIn, std::shared_ptr<const SigHashCache> sighashCacheIn = nullptr)
        : scriptPubKey(scriptPubKeyIn), ptxTo(&txToIn), nIn(nInIn), nFlags(nFlagsIn), cacheStore(cacheStoreIn),
          sighashCache(std::move(sighashCacheIn))
    {
    }

    // Verifies input nIn through the signature cache (recording successes when cacheStore is set)
    // and keeps the script error. Never throws.
    bool operator()();

    // Checks travel into and out of the queue by swapping, so the script is never copied twice.
    void swap(CScriptCheck& check);

    ScriptError GetScriptError() const { return error; }

private:
    CScript scriptPubKey;
    const CTransaction* ptxTo = nullptr;
    unsigned int nIn = 0;
    unsigned int nFlags = 0;
    bool cacheStore = false;
    std::shared_ptr<const SigHashCache> sighashCache;
    ScriptError error = SCRIPT_ERR_UNKNOWN_ERROR;
};

#endif // ZORVANE_CHAIN_SCRIPT_CHECK_H
