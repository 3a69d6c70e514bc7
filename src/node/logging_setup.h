// The logging options, applied before the start-up sequence.
#ifndef ZORVANE_NODE_LOGGING_SETUP_H
#define ZORVANE_NODE_LOGGING_SETUP_H

// Sets the log's output flags from -printtoconsole, -printtodebuglog, -logtimestamps,
// -logtimemicros, -logthreadnames and -logips, then logs the start banner (twenty blank lines and
// "Zorvane version ..."). Until start-up opens "debug.log" the lines wait in the log's buffer.
// Call before other threads log.
void InitLogging();

#endif // ZORVANE_NODE_LOGGING_SETUP_H
