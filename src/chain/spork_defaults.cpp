/*
 * Looks up a spork's built-in value in one switch, where sporks with the same default share a
 * branch.
 */
#include "chain/spork_defaults.h"

bool GetBuiltInSporkValue(int nSporkID, int64_t& nValueRet)
{
    switch (nSporkID) {
    case SPORK_2_SWIFTLOCK_ENABLED:
    case SPORK_3_SWIFTLOCK_BLOCK_FILTERING:
    case SPORK_12_RECONSIDER_BLOCKS:
        // Zero lies before the current time, so by the spork rule these three start out active.
        nValueRet = 0;
        return true;
    case SPORK_5_SWIFTLOCK_MAX_VALUE:
        nValueRet = 1000;
        return true;
    case SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT:
    case SPORK_9_SUPERBLOCKS_ENABLED:
    case SPORK_10_MASTERNODE_PAY_UPDATED_NODES:
    case SPORK_13_OLD_SUPERBLOCK_FLAG:
    case SPORK_14_REQUIRE_VIGILOR_FLAG:
        nValueRet = SPORK_VALUE_OFF;
        return true;
    }
    return false;
}
