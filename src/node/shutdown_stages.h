// The ordered shutdown, in three stages: Interrupt asks every thread to stop without waiting; the
// entry then joins the thread group; PrepareShutdown stops the servers, writes the caches and the
// fee estimates, flushes the chain state and closes the databases; Shutdown ends with the wallet
// and the key contexts. Every stage tolerates a start-up that stopped part-way. The shutdown
// request itself (StartShutdown, ShutdownRequested) is in util/shutdown.h.
#ifndef ZORVANE_NODE_SHUTDOWN_STAGES_H
#define ZORVANE_NODE_SHUTDOWN_STAGES_H

namespace boost {
class thread_group;
}

// Interrupts the HTTP server, the JSON-RPC handler, the RPC server, the REST interface, Tor
// control, the connection manager (when there is one) and every thread of threadGroup, in that
// order. Waits for none of them.
void Interrupt(boost::thread_group& threadGroup);

// Sets the shutdown and restart flags, then (unless another thread is running it) stops and
// writes down everything in order. Run after the thread group was joined, on any one thread; a
// concurrent second call returns at once after its log line.
void PrepareShutdown();

// Flushes the chain state (when there is one) and frees the database stack, pcoinsTip down to
// pblocktree. Takes cs_main.
void CloseChainState();

// PrepareShutdown unless it has run, then stops Tor control, deletes the wallet, releases the
// key contexts and waits for the failure reports still under way (WaitForFailureReports). Logs
// "Shutdown: done".
void Shutdown();

#endif // ZORVANE_NODE_SHUTDOWN_STAGES_H
