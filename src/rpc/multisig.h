// The redeem script of an m-of-n multisignature address, as "createmultisig" and the wallet's
// "addmultisigaddress" build it from their RPC parameters.
#ifndef ZORVANE_RPC_MULTISIG_H
#define ZORVANE_RPC_MULTISIG_H

#include "primitives/script.h"

#include <univalue.h>

class CKeyStore;

// params[0]: the number of signatures required (a 32-bit integer); params[1]: an array of key
// texts, each a public key in hex or, when keystore is given, an address of a key it holds. The
// script requires params[0] of the keys in parameter order. Throws std::runtime_error naming the
// first problem (the count, a key, or a script beyond 520 bytes) and the JSON library's error
// for a parameter of the wrong kind. Needs a live ECCVerifyHandle.
CScript CreateMultisigRedeemscript(const UniValue& params, const CKeyStore* keystore);

#endif // ZORVANE_RPC_MULTISIG_H
