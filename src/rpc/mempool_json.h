// The JSON forms of the pool that getmempoolinfo, getrawmempool and the REST mempool queries
// show: its summary, and its contents as hashes or as one object per transaction.
#ifndef ZORVANE_RPC_MEMPOOL_JSON_H
#define ZORVANE_RPC_MEMPOOL_JSON_H

#include <univalue.h>

// "size", "bytes", "usage", "maxmempool" ("-maxmempool" megabytes in bytes) and "mempoolminfee"
// (the rolling minimum fee for that limit, per 1000 bytes). Each figure is read under its own
// hold of the pool lock, so they may come from different moments. Never fails.
UniValue MempoolInfoToJSON();

// Without fVerbose the transaction hashes, ascending; with it an object keyed by hash whose
// values hold "size", "fee", "modifiedfee", "time", "height", "startingpriority",
// "currentpriority", "descendantcount", "descendantsize", "descendantfees" (pilts) and "depends"
// (the pool parents, each once, in ascending order of their hex). Takes cs_main briefly for the
// active height (so it must not be called with the pool lock held), then the pool lock for the
// whole walk.
UniValue MempoolToJSON(bool fVerbose = false);

#endif // ZORVANE_RPC_MEMPOOL_JSON_H
