#include "chain/script_check_threads.h"

#include "compat/thread_priority.h"
#include "util/threads.h"

CCheckQueue<CScriptCheck> scriptcheckqueue(SCRIPT_CHECK_BATCH_SIZE);

int ScriptCheckThreadCount(int64_t nPar, int nCores)
{
    if (nPar < 1) nPar += nCores;
    if (nPar < 2) return 0;
    if (nPar > MAX_SCRIPTCHECK_THREADS) return MAX_SCRIPTCHECK_THREADS;
    return static_cast<int>(nPar);
}

void ThreadScriptCheck()
{
    // Before the name, so that a thread seen by its name already runs at its priority.
    SetCurrentThreadPriority(THREAD_PRIORITY_MESSAGE_HANDLER);
    RenameCurrentThread("zorvane-scriptch");
    scriptcheckqueue.Loop(false);
}
