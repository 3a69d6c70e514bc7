/*
 * Lends keys from the wallet's pool and settles each loan. Reserving takes the lowest index out of
 * the in-memory set but leaves its database record; keeping the key erases the record, and
 * returning it puts the index back. CReserveKey tracks at most one loan, with nPoolIndex -1
 * meaning none, while the CWallet methods take cs_wallet themselves.
 */
#include "wallet/reserve_key.h"

#include "util/log.h"
#include "util/process_settings.h"
#include "wallet/key_pool.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <stdexcept>
#include <string>

bool CReserveKey::GetReservedKey(CPubKey& pubkey, bool fInternal)
{
    // Until the key is kept or returned, repeated calls give the same key, whatever fInternal they
    // pass.
    if (nPoolIndex == -1) {
        CKeyPool keypool;
        pwallet->ReserveKeyFromKeyPool(nPoolIndex, keypool, fInternal);
        if (nPoolIndex == -1) return false;
        vchPubKey = keypool.vchPubKey;
        // Taken from the pool entry, not the argument: an internal request may have been served
        // from the external set, and the return must go there.
        fInternalChain = keypool.fInternal;
    }
    pubkey = vchPubKey;
    return true;
}

void CReserveKey::KeepReservedKey()
{
    if (nPoolIndex != -1) pwallet->RemoveKeyFromPool(nPoolIndex);
    // Forgetting the index makes a second keep, or a later return, leave the pool alone.
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}

void CReserveKey::ReturnReservedKey()
{
    if (nPoolIndex != -1) pwallet->ReturnKeyToPool(nPoolIndex, fInternalChain);
    nPoolIndex = -1;
    vchPubKey = CPubKey();
}

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool, bool fInternal)
{
    nIndex = -1;
    keypool.vchPubKey = CPubKey();
    LOCK(cs_wallet);
    if (!IsLocked(true)) TopUpKeyPool();

    // Without HD, internal requests use the external set, and the classification check below
    // compares against this adjusted value.
    fInternal = fInternal && IsHDEnabled();
    std::set<int64_t>& setKeyPool = fInternal ? setInternalKeyPool : setExternalKeyPool;
    if (setKeyPool.empty()) return;

    // The index leaves the pool before its record is checked; a record that does not fit keeps
    // it out, and nIndex stays -1 so that no reservation hands it back.
    const int64_t nPoolIndex = *setKeyPool.begin();
    setKeyPool.erase(setKeyPool.begin());
    CWalletDB walletdb(strFileName);
    if (!walletdb.ReadPool(nPoolIndex, keypool)) throw std::runtime_error(std::string(__func__) + ": read failed");
    if (!HaveKey(keypool.vchPubKey.GetID())) {
        throw std::runtime_error(std::string(__func__) + ": unknown key in key pool");
    }
    if (keypool.fInternal != fInternal) {
        throw std::runtime_error(std::string(__func__) + ": keypool entry misclassified");
    }
    // Assigned only after the checks pass, because the caller reads -1 as no key.
    nIndex = nPoolIndex;
    LogPrintf("keypool reserve %d\n", nIndex);
}

void CWallet::RemoveKeyFromPool(int64_t nIndex)
{
    LOCK(cs_wallet);
    if (fHasFile) {
        CWalletDB walletdb(strFileName);
        // The key is used all the same; a pool record left behind only hands it out again later.
        if (!walletdb.ErasePool(nIndex)) LogPrintf("keypool keep %d: its pool record could not be erased\n", nIndex);
        nKeysLeftSinceAutoBackup = nWalletBackups != 0 ? std::max<int64_t>(nKeysLeftSinceAutoBackup - 1, 0) : 0;
    }
    LogPrintf("keypool keep %d\n", nIndex);
}

// The index alone suffices, as reserving left the record in place. The set is ordered, so a
// returned 5 is served before a waiting 6.
void CWallet::ReturnKeyToPool(int64_t nIndex, bool fInternal)
{
    LOCK(cs_wallet);
    (fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nIndex);
    LogPrintf("keypool return %d\n", nIndex);
}
