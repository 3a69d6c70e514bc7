// The network switches (sporks) by identifier, with the values they hold until this node sets one
// itself. A spork is active while its value, a UNIX time, lies before the network-adjusted time.
#ifndef ZORVANE_CHAIN_SPORK_DEFAULTS_H
#define ZORVANE_CHAIN_SPORK_DEFAULTS_H

#include <cstdint>

enum SporkId : int {
    SPORK_2_SWIFTLOCK_ENABLED = 10001,
    SPORK_3_SWIFTLOCK_BLOCK_FILTERING = 10002,
    SPORK_5_SWIFTLOCK_MAX_VALUE = 10004,
    SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT = 10007,
    SPORK_9_SUPERBLOCKS_ENABLED = 10008,
    SPORK_10_MASTERNODE_PAY_UPDATED_NODES = 10009,
    SPORK_12_RECONSIDER_BLOCKS = 10011,
    SPORK_13_OLD_SUPERBLOCK_FLAG = 10012,
    SPORK_14_REQUIRE_VIGILOR_FLAG = 10013,
};

// The value that means "off": 2099-01-01 00:00:00 UTC.
inline constexpr int64_t SPORK_VALUE_OFF = 4070908800;

// The built-in value of a known spork into nValueRet; false, nValueRet untouched, for any other id.
bool GetBuiltInSporkValue(int nSporkID, int64_t& nValueRet);

#endif // ZORVANE_CHAIN_SPORK_DEFAULTS_H
