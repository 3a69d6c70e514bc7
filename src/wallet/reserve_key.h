// CReserveKey: a reservation of one key-pool key. The key stays out of the pool while reserved;
// KeepReservedKey makes the reservation permanent (the key is used), ReturnReservedKey puts it back,
// and a reservation dropped unkept goes back too. As a CReserveScript it is the payout a miner
// holds until it finds a block.
#ifndef ZORVANE_WALLET_RESERVE_KEY_H
#define ZORVANE_WALLET_RESERVE_KEY_H

#include "key/pubkey.h"
#include "script/keystore.h"

#include <cstdint>

class CWallet;

class CReserveKey : public CReserveScript
{
public:
    // Nothing reserved yet. The wallet must outlive the reservation.
    explicit CReserveKey(CWallet* pwalletIn) : pwallet(pwalletIn) {}
    // Returns an unkept key to the pool.
    ~CReserveKey() override { ReturnReservedKey(); }
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    // The reserved key, reserving one first (from the change chain when fInternal and the wallet
    // is HD, else from the receiving chain); a key already reserved is returned again whatever
    // fInternal says. False when the pool has none. Throws what CWallet::ReserveKeyFromKeyPool
    // throws.
    bool GetReservedKey(CPubKey& pubkey, bool fInternal = false);
    // The key is used: its pool record goes; nothing stays reserved.
    void KeepReservedKey();
    // The key goes back to its pool; nothing stays reserved.
    void ReturnReservedKey();

    void KeepScript() override { KeepReservedKey(); }

protected:
    CWallet* pwallet;
    int64_t nPoolIndex = -1; // -1: nothing reserved
    CPubKey vchPubKey;
    bool fInternalChain = false;
};

#endif // ZORVANE_WALLET_RESERVE_KEY_H
