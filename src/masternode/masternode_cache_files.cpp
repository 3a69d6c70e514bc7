#include "masternode/masternode_cache_files.h"

CFlatFileCache MasternodeListCacheFile()
{
    return CFlatFileCache("mncache.dat", "magicMasternodeCache");
}

CFlatFileCache FulfilledRequestCacheFile()
{
    return CFlatFileCache("netfulfilled.dat", "magicFulfilledCache");
}
