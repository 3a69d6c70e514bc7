// Keys reserved from a wallet's key pool for mixing outputs, remembered until the caller knows
// whether a transaction pays them: KeepAll uses them up, ReturnAll puts them back into the pool,
// so that a failed session or denomination costs no keys.
//
// Locks: the storage's own lock guards the list only; keys are kept or returned after the list
// was taken out from under it, so that a thread holding cs_wallet may call in meanwhile.
#ifndef ZORVANE_CLOAKPAY_KEY_HOLDER_STORAGE_H
#define ZORVANE_CLOAKPAY_KEY_HOLDER_STORAGE_H

#include "key/pubkey.h"
#include "primitives/script.h"
#include "util/sync.h"
#include "wallet/reserve_key.h"

#include <memory>
#include <optional>
#include <vector>

class CWallet;

// One key reserved from the external chain; an unkept, unreturned key goes back when it is
// destroyed.
class CReservedKeyHolder
{
public:
    // Reserves the key; Valid() is false when the pool had none. The wallet must outlive it.
    explicit CReservedKeyHolder(CWallet* pwallet);
    CReservedKeyHolder(const CReservedKeyHolder&) = delete;
    CReservedKeyHolder& operator=(const CReservedKeyHolder&) = delete;

    bool Valid() const { return pubKey.IsValid(); }
    // Takes cs_wallet.
    void Keep() { reserveKey.KeepReservedKey(); }
    void Return() { reserveKey.ReturnReservedKey(); }
    // Pay-to-key-hash of the reserved key.
    CScript GetScript() const;

private:
    CReserveKey reserveKey;
    CPubKey pubKey;
};

class CKeyHolderStorage
{
public:
    CKeyHolderStorage() = default;
    CKeyHolderStorage(const CKeyHolderStorage&) = delete;
    CKeyHolderStorage& operator=(const CKeyHolderStorage&) = delete;

    // The script of a newly reserved key, now held here; none (and nothing held) when the key
    // pool is empty. Takes cs_wallet.
    std::optional<CScript> AddKey(CWallet* pwallet);
    // Every held key used up, or put back, in the order they were added; the storage is empty
    // afterwards. Nothing (and no log line) when it holds none. Take cs_wallet.
    void KeepAll();
    void ReturnAll();
    size_t Size() const;

private:
    // Takes the holders out of the list, under the lock.
    std::vector<std::unique_ptr<CReservedKeyHolder>> TakeAll();

    mutable CCriticalSection cs_storage;
    std::vector<std::unique_ptr<CReservedKeyHolder>> storage;
};

#endif // ZORVANE_CLOAKPAY_KEY_HOLDER_STORAGE_H
