// The process signals the node answers: a termination or interrupt signal requests the ordered
// shutdown (which a front end runs without waiting for the user), a hang-up makes the log re-open "debug.log" (after log rotation moved it), and a
// write to a closed socket or pipe is reported by the call instead of ending the process.
#ifndef ZORVANE_NODE_SIGNAL_HANDLERS_H
#define ZORVANE_NODE_SIGNAL_HANDLERS_H

// SIGTERM and SIGINT set the shutdown request and fTerminationRequested, SIGHUP sets fReopenDebugLog; SIGPIPE is ignored.
// The handlers only store to lock-free atomics. Call on the main thread before other threads
// start, so they inherit the mask and dispositions.
void InstallSignalHandlers();

#endif // ZORVANE_NODE_SIGNAL_HANDLERS_H
