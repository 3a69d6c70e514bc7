// The mining command file: block templates for outside miners ("getblocktemplate"), merged mining
// ("createauxblock", "submitauxblock"), block submission, the mining status, the internal miner's
// switch, instant mining on networks that mine on demand, prioritisation, and the fee and priority
// estimates. Every handler follows the contract of rpc/server.h: the help flag, or an argument
// count it does not take, throws the help text.
#ifndef ZORVANE_RPC_MINING_H
#define ZORVANE_RPC_MINING_H

#include <univalue.h>

#include <cstdint>

// "mining"
UniValue getblocktemplate(const UniValue& params, bool fHelp);
UniValue getmininginfo(const UniValue& params, bool fHelp);
UniValue getnetworkhashps(const UniValue& params, bool fHelp);
UniValue prioritisetransaction(const UniValue& params, bool fHelp);
UniValue submitblock(const UniValue& params, bool fHelp);
UniValue createauxblock(const UniValue& params, bool fHelp);
UniValue submitauxblock(const UniValue& params, bool fHelp);
// "generating"
UniValue getgenerate(const UniValue& params, bool fHelp);
UniValue setgenerate(const UniValue& params, bool fHelp);
UniValue generate(const UniValue& params, bool fHelp);
// "util"
UniValue estimatefee(const UniValue& params, bool fHelp);
UniValue estimatepriority(const UniValue& params, bool fHelp);
UniValue estimatesmartfee(const UniValue& params, bool fHelp);
UniValue estimatesmartpriority(const UniValue& params, bool fHelp);

// The hash rate of the configured algorithm, estimated from up to nLookup pairs of its blocks
// (25 when nLookup is not between 1 and 100), each pair weighing half of what came before; 0 while
// the latest such block is the genesis block. Requires cs_main.
uint64_t EstimateNetworkHashRate(int nLookup);

// Binds the fourteen rows above into the command table; later calls do nothing. At start-up,
// before the server starts (BindRPCHandler). A long poll of "getblocktemplate" wakes on every notification of
// tipChangeCondition: the RPC server's stop must notify it too.
void RegisterMiningRPCCommands();

#endif // ZORVANE_RPC_MINING_H
