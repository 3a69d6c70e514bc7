// The masternode layer's cache files as the envelope (masternode/flat_file_cache.h) sees them:
// "mncache.dat" holds the masternode list, "mnpayments.dat" the payment votes and tallies,
// "netfulfilled.dat" the requests answered per peer.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_CACHE_FILES_H
#define ZORVANE_MASTERNODE_MASTERNODE_CACHE_FILES_H

#include "masternode/flat_file_cache.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_payments.h"
#include "net/netfulfilledman.h"

#include <string>

// The list has no clean-up after a load: entries are checked as the chain moves.
struct MasternodeListCacheOps {
    static void Clear(CMasternodeMan& man) { man.ClearAll(); }
    static std::string Summary(CMasternodeMan& man) { return man.ToString(); }
    static void CleanAfterLoad(CMasternodeMan&) {}
};

// Votes of heights intake refuses, and those too old for the storage window, go after a load.
struct MasternodePaymentsCacheOps {
    static void Clear(CMasternodePayments& payments) { payments.Clear(); }
    static std::string Summary(CMasternodePayments& payments) { return payments.ToString(); }
    static void CleanAfterLoad(CMasternodePayments& payments)
    {
        payments.DropLoadedVotesIntakeRefuses();
        payments.CheckAndRemove();
    }
};

// The load of start-up, which may come before the chain is known: a re-index connects it only at
// the end of the block import. The heights are judged by DropLoadedVotesIntakeRefuses once the
// import has ended, which start-up calls for; only the storage window applies at the load.
struct MasternodePaymentsStartupCacheOps : MasternodePaymentsCacheOps {
    static void CleanAfterLoad(CMasternodePayments& payments) { payments.CheckAndRemove(); }
};

// Expired records, and addresses left without any, go after a load.
struct FulfilledRequestCacheOps {
    static void Clear(CFulfilledRequestManager& man) { man.Clear(); }
    static std::string Summary(CFulfilledRequestManager& man) { return man.ToString(); }
    static void CleanAfterLoad(CFulfilledRequestManager& man) { man.CheckAndRemove(); }
};

using CMasternodeListCache = CCacheContentOf<CMasternodeMan, MasternodeListCacheOps>;
using CMasternodePaymentsCache = CCacheContentOf<CMasternodePayments, MasternodePaymentsCacheOps>;
using CMasternodePaymentsStartupCache = CCacheContentOf<CMasternodePayments, MasternodePaymentsStartupCacheOps>;
using CFulfilledRequestCache = CCacheContentOf<CFulfilledRequestManager, FulfilledRequestCacheOps>;

// The files in the selected network's data directory.
CFlatFileCache MasternodeListCacheFile();
CFlatFileCache MasternodePaymentsCacheFile();
CFlatFileCache FulfilledRequestCacheFile();

#endif // ZORVANE_MASTERNODE_MASTERNODE_CACHE_FILES_H
