// The standard output shapes: recognising them (Solver), the destination a recognised script
// pays to, and building output scripts from destinations, bare keys and multisig key lists.
// Every function here is reentrant; nothing throws for a malformed script.
#ifndef ZORVANE_SCRIPT_STANDARD_H
#define ZORVANE_SCRIPT_STANDARD_H

#include "key/pubkey.h"
#include "primitives/script.h"
#include "primitives/script_ids.h"

#include <cstdint>
#include <variant>
#include <vector>

// Relay of null-data outputs: set once at start-up from "-datacarrier" and "-datacarriersize",
// read by the standardness policy. Solver itself puts no bound on a null-data script.
extern bool fAcceptDatacarrier;
extern unsigned nMaxDatacarrierBytes;

// The shape of an output script. Values and text names are part of the RPC and JSON forms.
enum txnouttype {
    TX_NONSTANDARD = 0,
    TX_PUBKEY = 1,
    TX_PUBKEYHASH = 2,
    TX_SCRIPTHASH = 3,
    TX_MULTISIG = 4,
    TX_NULLDATA = 5,
};

// "nonstandard", "pubkey", ...; nullptr for a value outside the enumeration.
const char* GetTxnOutputType(txnouttype t);

// No destination. All instances are equal, so ordered containers keyed by destination hold at
// most one of them.
class CNoDestination
{
public:
    friend bool operator==(const CNoDestination&, const CNoDestination&) { return true; }
    friend bool operator!=(const CNoDestination&, const CNoDestination&) { return false; }
    friend bool operator<(const CNoDestination&, const CNoDestination&) { return false; }
};

// What an output pays to: nothing, a key id (pay-to-key-hash) or a script id (pay-to-script-hash).
// Orders by alternative first (none < key id < script id), then by the ids' stored bytes.
// A default-constructed destination is CNoDestination.
using CTxDestination = std::variant<CNoDestination, CKeyID, CScriptID>;

// Matches scriptPubKey against the standard shapes. On true, typeRet is the shape and
// vSolutionsRet its data: the key (pubkey), the 20-byte hash (pubkeyhash, scripthash), or
// [m], keys..., [n] (multisig; m and n one byte each). A multisig that matches the template
// but fails its count checks returns false with TX_MULTISIG and the solutions kept; any other
// failure returns false with TX_NONSTANDARD and no solutions.
bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<std::vector<unsigned char>>& vSolutionsRet);

// The single destination of a pay-to-key, pay-to-key-hash or pay-to-script-hash script. False for
// anything else (multisig included) and for a bare key whose header/length is invalid; addressRet
// is then left untouched.
bool ExtractDestination(const CScript& scriptPubKey, CTxDestination& addressRet);

// Every destination of a standard script with the number of signatures it needs: the valid keys
// of a multisig (invalid ones skipped) with m, or the single destination with 1. False for
// non-standard and null-data scripts and for a multisig without one valid key.
bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CTxDestination>& addressRet,
                         int& nRequiredRet);

// The output script paying to dest: 25-byte pay-to-key-hash, 23-byte pay-to-script-hash, or the
// empty script for CNoDestination.
CScript GetScriptForDestination(const CTxDestination& dest);

// <key> OP_CHECKSIG. An invalid key has no bytes and gives 0x00 0xac.
CScript GetScriptForRawPubKey(const CPubKey& pubKey);

// OP_m <keys...> OP_n OP_CHECKMULTISIG. nRequired and keys.size() must lie in 0..16 (a
// programming error otherwise: the process stops); callers check 1 <= nRequired <= keys.size().
CScript GetScriptForMultisig(int nRequired, const std::vector<CPubKey>& keys);

#endif // ZORVANE_SCRIPT_STANDARD_H
