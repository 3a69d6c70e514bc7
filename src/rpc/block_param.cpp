/*
 * Turns a hash parameter into a block index entry in two steps, so callers can parse before they
 * take cs_main.
 */
#include "rpc/block_param.h"

#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "rpc/protocol.h"

uint256 BlockHashFromParam(const UniValue& param)
{
    return uint256S(param.get_str());
}

CBlockIndex* KnownBlockIndex(const uint256& hash)
{
    CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash);
    if (pindex == nullptr) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Block not found");
    return pindex;
}
