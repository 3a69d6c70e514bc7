// The raw-transaction commands ("rawtransactions"): looking up, building, decoding, signing and
// submitting transactions in their hex form without the wallet, and the proofs that transactions
// are in a block of the active chain ("gettxoutproof" and "verifytxoutproof", listed under
// "blockchain"). Every handler follows the contract of rpc/server.h. Only sendrawtransaction
// changes anything (the pool and the relay queues); the others only read.
#ifndef ZORVANE_RPC_RAWTRANSACTION_H
#define ZORVANE_RPC_RAWTRANSACTION_H

#include <univalue.h>

// Hold cs_main for the whole call: getrawtransaction, createrawtransaction, decoderawtransaction,
// sendrawtransaction (mempool.cs inside it for the pool test; acceptance, SwiftLock and the
// connection manager take their own locks after it). decodescript takes no lock.
UniValue getrawtransaction(const UniValue& params, bool fHelp);
UniValue createrawtransaction(const UniValue& params, bool fHelp);
UniValue decoderawtransaction(const UniValue& params, bool fHelp);
UniValue decodescript(const UniValue& params, bool fHelp);
UniValue sendrawtransaction(const UniValue& params, bool fHelp);

// Signs with the keys given, or the wallet's keys, and merges the signatures of every copy of the
// transaction in the hex. Holds cs_main, then the wallet's lock when a wallet is installed, for
// the whole call; mempool.cs only while it collects the spent coins.
UniValue signrawtransaction(const UniValue& params, bool fHelp);

// gettxoutproof holds cs_main once its id list is read; verifytxoutproof only for the chain test.
UniValue gettxoutproof(const UniValue& params, bool fHelp);
UniValue verifytxoutproof(const UniValue& params, bool fHelp);

// Binds the eight rows above. Start-up, before StartRPC; later calls do nothing; throws as
// BindRPCHandler does.
void RegisterRawTransactionRPCCommands();

#endif // ZORVANE_RPC_RAWTRANSACTION_H
