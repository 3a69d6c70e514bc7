/*
 * Pairs the governance store's file name with its magic string.
 */
#include "governance/governance_cache_file.h"

CFlatFileCache GovernanceCacheFile()
{
    return CFlatFileCache("governance.dat", "magicGovernanceCache");
}
