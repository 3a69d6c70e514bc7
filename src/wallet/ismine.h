// Ownership of output scripts: whether a key store can spend a script, only watch it, or has
// nothing to do with it. Every coin decision of the wallet starts here.
#ifndef ZORVANE_WALLET_ISMINE_H
#define ZORVANE_WALLET_ISMINE_H

#include "primitives/script.h"
#include "primitives/script_ids.h"
#include "script/standard.h"

#include <cstdint>
#include <vector>

class CKeyStore;

// The ownership class of a script. IsMine returns exactly one of the four values.
enum isminetype : uint8_t {
    OWN_NONE = 0,
    // Watched, but the store cannot even shape a signature for it.
    OWN_WATCH_UNSOLVABLE = 1,
    // Watched, and the store knows the public keys and redeem scripts a signature needs.
    OWN_WATCH_SOLVABLE = 2,
    // The store holds every private key needed to spend it.
    OWN_SPENDABLE = 4,
    // Filter masks: either watch class, any class.
    OWN_WATCH = OWN_WATCH_UNSOLVABLE | OWN_WATCH_SOLVABLE,
    OWN_ALL = OWN_WATCH | OWN_SPENDABLE,
};

// A mask of ownership classes; a class passes when (class & filter) != 0.
typedef uint8_t isminefilter;

// The class of scriptPubKey against keystore. Spendable for a bare key or key hash whose private
// key is held (locked encrypted keys count), a pay-to-script-hash whose stored redeem script is
// itself spendable, or a multisig whose every listed key is held. Otherwise, when the script
// itself is watched, solvable or unsolvable by whether placeholder signatures can be made for it;
// else OWN_NONE. Takes no lock of its own: each store lookup locks what it needs.
isminetype IsMine(const CKeyStore& keystore, const CScript& scriptPubKey);

// IsMine of the output script paying to dest (the empty script for CNoDestination).
isminetype IsMineDestination(const CKeyStore& keystore, const CTxDestination& dest);

// Appends the id of every key the store holds among the destinations of scriptPubKey (every key
// of a multisig), in the order found, duplicates kept, descending into each redeem script the
// store has. A script without destinations adds nothing.
void CollectAffectedKeys(const CKeyStore& keystore, const CScript& scriptPubKey, std::vector<CKeyID>& vKeys);

#endif // ZORVANE_WALLET_ISMINE_H
