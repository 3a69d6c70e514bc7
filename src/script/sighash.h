// The signature hash: the 256-bit digest of a modified copy of the spending transaction that a
// transaction signature signs, chosen by the hash-type byte that ends the signature. Shared by
// verification (the signature checkers) and by signing.
#ifndef ZORVANE_SCRIPT_SIGHASH_H
#define ZORVANE_SCRIPT_SIGHASH_H

#include "serialize/uint256.h"

#include <cstdint>
#include <map>
#include <string>

class CScript;
class CTransaction;

// Hash types: the base type is the low five bits (anything but NONE and SINGLE behaves as ALL);
// FORKID and ANYONECANPAY are bits on top of it.
enum {
    SIGHASH_ALL = 1,
    SIGHASH_NONE = 2,
    SIGHASH_SINGLE = 3,
    SIGHASH_FORKID = 0x40,
    SIGHASH_ANYONECANPAY = 0x80,
};

// The network's 24-bit fork id ("QVO" read as a big-endian number) and the value it ORs into the
// serialized hash type of fork-id signatures.
inline constexpr uint32_t SIGHASH_FORKID_VALUE = 0x51564f;
inline constexpr uint32_t SIGHASH_FORKID_MIXIN = SIGHASH_FORKID_VALUE << 8;

// The digest of scriptCode for input nIn of txTo under nHashType (0..255). With
// SCRIPT_ENABLE_SIGHASH_FORKID in flags, a hash type that carries SIGHASH_FORKID is serialized
// with the fork id mixed in. Returns the value 1 ("one") instead of a digest when nIn is not an
// input, or when the base type is SIGHASH_SINGLE and nIn has no output of its index. Pure; never
// fails; OP_CODESEPARATORs of scriptCode are left out of what is hashed.
uint256 SignatureHash(const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType,
                      int flags);

// The names of the six classic hash types ("ALL", "NONE", "SINGLE" and their "|ANYONECANPAY"
// forms), by hash-type byte, for the script text form. Fork-id types have no entry.
extern const std::map<unsigned char, std::string> mapSigHashTypeNames;

#endif // ZORVANE_SCRIPT_SIGHASH_H
