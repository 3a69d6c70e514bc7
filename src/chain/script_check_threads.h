// The process-wide queue of input script checks and the threads that work on it.
#ifndef ZORVANE_CHAIN_SCRIPT_CHECK_THREADS_H
#define ZORVANE_CHAIN_SCRIPT_CHECK_THREADS_H

#include "chain/check_queue.h"
#include "chain/script_check.h"

#include <cstdint>

// Bounds and default of "-par", the number of threads that take part in script checks (the
// connecting thread included).
inline constexpr int MAX_SCRIPTCHECK_THREADS = 16;
inline constexpr int DEFAULT_SCRIPTCHECK_THREADS = 0;
// The most checks a thread takes from the queue at a time.
inline constexpr unsigned int SCRIPT_CHECK_BATCH_SIZE = 128;
// Block connection hands the queue a block's checks in groups of at least this many (each
// addition wakes workers), and the rest at the end.
inline constexpr size_t SCRIPT_CHECK_GROUP_SIZE = 64;

// Created idle at process start; one block's checks at a time.
extern CCheckQueue<CScriptCheck> scriptcheckqueue;

// The thread count a "-par" value asks for on a machine with nCores cores: values below 1 count
// back from the core count; a result below 2 is 0 (all checks inline), above
// MAX_SCRIPTCHECK_THREADS is MAX_SCRIPTCHECK_THREADS. Start-up runs count - 1 workers.
int ScriptCheckThreadCount(int64_t nPar, int nCores);

// The body of a worker thread: sets the message handler's priority (THREAD_PRIORITY_MESSAGE_HANDLER),
// names it "zorvane-scriptch" and works on scriptcheckqueue until the
// thread is interrupted (boost::thread_interrupted leaves it).
void ThreadScriptCheck();

#endif // ZORVANE_CHAIN_SCRIPT_CHECK_THREADS_H
