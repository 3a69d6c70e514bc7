/*
 * Each function returns a new cache object that pairs one file name with its own magic text; none
 * share either.
 */
#include "masternode/masternode_cache_files.h"

CFlatFileCache MasternodeListCacheFile()
{
    return CFlatFileCache("mncache.dat", "magicMasternodeCache");
}

CFlatFileCache MasternodePaymentsCacheFile()
{
    return CFlatFileCache("mnpayments.dat", "magicMasternodePaymentsCache");
}

CFlatFileCache FulfilledRequestCacheFile()
{
    return CFlatFileCache("netfulfilled.dat", "magicFulfilledCache");
}
