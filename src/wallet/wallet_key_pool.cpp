// The two key pools (external for receiving, internal for change): topping up, handing out,
// their oldest key, the default key, and the birth times of every key for key export.
#include "chain/block_map.h"
#include "chain/chainstate_globals.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"
#include "wallet/wallet_settings.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {
// Key birth times are set this far before the block that first paid them.
constexpr int64_t KEY_BIRTH_TIME_SLACK = 7200;
// A key never seen paid is assumed born this many blocks below the tip.
constexpr int KEY_BIRTH_CUTOFF_DEPTH = 144;
} // namespace

bool CWallet::TopUpKeyPool(unsigned int kpSize)
{
    LOCK(cs_wallet);
    if (IsLocked(true)) return false;

    const int64_t nTargetSize = std::min<int64_t>(
        kpSize > 0 ? kpSize : std::max<int64_t>(GetArgInt64("-keypool", DEFAULT_KEYPOOL_SIZE), 0), MAX_KEYPOOL_SIZE);
    const int64_t nMinSize = std::max<int64_t>(nTargetSize, 1);
    const int64_t missingExternal = std::max<int64_t>(nMinSize - static_cast<int64_t>(setExternalKeyPool.size()), 0);
    int64_t missingInternal = 0;
    if (IsHDEnabled()) {
        missingInternal = std::max<int64_t>(nMinSize - static_cast<int64_t>(setInternalKeyPool.size()), 0);
    }
    const int64_t nMissing = missingInternal + missingExternal;

    // Each new key's records and its "pool" record reach the disk in one checkpoint at the end.
    CDBSyncBatch syncBatch;
    CWalletDB walletdb(strFileName);
    for (int64_t i = nMissing; i--;) {
        // Every key written so far is whole, with its "pool" record: a shutdown may end it here.
        if (ShutdownRequested()) {
            LogPrintf("TopUpKeyPool: stopped by the shutdown after %d of %d keys\n", nMissing - i - 1, nMissing);
            return false;
        }
        const bool fInternal = i < missingInternal;
        // Never an index out on a reservation: its "pool" record must stay.
        int64_t nEnd = nHighestKeyPoolIndex;
        if (!setInternalKeyPool.empty()) nEnd = std::max(nEnd, *setInternalKeyPool.rbegin());
        if (!setExternalKeyPool.empty()) nEnd = std::max(nEnd, *setExternalKeyPool.rbegin());
        nHighestKeyPoolIndex = ++nEnd;
        if (!walletdb.WritePool(nEnd, CKeyPool(GenerateNewKey(0, fInternal), fInternal))) {
            throw std::runtime_error("TopUpKeyPool(): writing generated key failed");
        }
        (fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nEnd);
        LogPrintf("keypool added key %d, size=%u, internal=%d\n", nEnd,
                  setInternalKeyPool.size() + setExternalKeyPool.size(), fInternal);
        // The share of this top-up's keys written so far.
        const float fProgress = 100.0f * static_cast<float>(nMissing - i) / static_cast<float>(nMissing);
        uiInterface.InitMessage(TranslateFormat("Loading wallet... (%3.2f %%)", fProgress));
    }
    // Closed first, so that the batch's checkpoint covers its close.
    const bool fClosed = walletdb.Close();
    if (!syncBatch.Finish() || !fClosed) throw std::runtime_error("TopUpKeyPool(): syncing generated keys failed");
    return true;
}

bool CWallet::GetKeyFromPool(CPubKey& result, bool fInternal)
{
    LOCK(cs_wallet);
    // The top-up and the key's leaving the pool are on the disk, in one checkpoint, on return.
    CDBSyncBatch syncBatch;
    int64_t nIndex = 0;
    CKeyPool keypool;
    ReserveKeyFromKeyPool(nIndex, keypool, fInternal);
    if (nIndex == -1) {
        if (IsLocked(true)) return false;
        result = GenerateNewKey(0, fInternal);
    } else {
        RemoveKeyFromPool(nIndex);
        result = keypool.vchPubKey;
    }
    return syncBatch.Finish();
}

namespace {
int64_t GetOldestKeyInPool(const std::set<int64_t>& setKeyPool, CWalletDB& walletdb)
{
    CKeyPool keypool;
    if (!walletdb.ReadPool(*setKeyPool.begin(), keypool)) {
        throw std::runtime_error(std::string("GetOldestKeyInPool") + ": read oldest key in keypool failed");
    }
    return keypool.nTime;
}
} // namespace

int64_t CWallet::GetOldestKeyPoolTime()
{
    LOCK(cs_wallet);
    if (setExternalKeyPool.empty() && setInternalKeyPool.empty()) return GetTime();

    CWalletDB walletdb(strFileName);
    int64_t oldestKey = -1;
    // The later of the two pools' oldest keys: the pool used up sooner decides.
    if (!setInternalKeyPool.empty()) oldestKey = std::max(GetOldestKeyInPool(setInternalKeyPool, walletdb), oldestKey);
    if (!setExternalKeyPool.empty()) oldestKey = std::max(GetOldestKeyInPool(setExternalKeyPool, walletdb), oldestKey);
    return oldestKey;
}

void CWallet::GetAllReserveKeys(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    // The wallet locks before the handle: backups and rewrites wait for idle handles while holding
    // them.
    LOCK2(cs_main, cs_wallet);
    CWalletDB walletdb(strFileName);
    for (const std::set<int64_t>* pset : {&setInternalKeyPool, &setExternalKeyPool}) {
        for (const int64_t id : *pset) {
            CKeyPool keypool;
            if (!walletdb.ReadPool(id, keypool)) throw std::runtime_error("GetAllReserveKeyHashes(): read failed");
            setAddress.insert(keypool.vchPubKey.GetID());
        }
    }
    // The set only marks pool keys in a key export: a key the wallet lacks is not exported anyway,
    // and must not cost the export of every key it holds.
    for (auto it = setAddress.begin(); it != setAddress.end();) {
        if (HaveKey(*it)) {
            ++it;
            continue;
        }
        LogPrintf("GetAllReserveKeys: the key pool names %s, whose key the wallet does not hold\n",
                  CFerroxAddress(*it).ToString());
        it = setAddress.erase(it);
    }
}

bool CWallet::SetDefaultKey(const CPubKey& vchPubKey)
{
    if (fHasFile && !CWalletDB(strFileName).WriteDefaultKey(vchPubKey)) return false;
    vchDefaultPubKey = vchPubKey;
    return true;
}

bool CWallet::LoadKeyPool(int64_t nIndex, const CKeyPool& keypool)
{
    // An entry whose key cannot be used would only fail later, when handed out.
    if (!keypool.vchPubKey.IsFullyValid()) {
        LogPrintf("LoadKeyPool: key pool entry %d holds an invalid key, left out of the pool\n", nIndex);
        nHighestKeyPoolIndex = std::max(nHighestKeyPoolIndex, nIndex);
        return true;
    }
    (keypool.fInternal ? setInternalKeyPool : setExternalKeyPool).insert(nIndex);
    nHighestKeyPoolIndex = std::max(nHighestKeyPoolIndex, nIndex);

    // The real metadata record, read later, replaces this one.
    const CKeyID keyid = keypool.vchPubKey.GetID();
    if (mapKeyMeta.count(keyid) == 0) mapKeyMeta[keyid] = CKeyMetadata(keypool.nTime);
    return true;
}

void CWallet::LeaveOutPoolKeysNotHeld(const std::map<int64_t, CKeyID>& mapPoolKeys)
{
    size_t nLeftOut = 0;
    int64_t nFirst = 0;
    for (const auto& [nIndex, keyid] : mapPoolKeys) {
        if (HaveKey(keyid)) continue;
        const size_t nErased = setInternalKeyPool.erase(nIndex) + setExternalKeyPool.erase(nIndex);
        if (nErased != 0 && nLeftOut++ == 0) nFirst = nIndex;
    }
    if (nLeftOut == 0) return;
    LogPrintf("LoadWallet: %u key pool entries (the first at index %d) name keys the wallet does not hold, left out "
              "of the pool\n",
              nLeftOut, nFirst);
}

void CWallet::GetKeyBirthTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const
{
    mapKeyBirth.clear();
    for (const auto& item : mapKeyMeta) {
        if (item.second.nCreateTime != 0) mapKeyBirth[item.first] = item.second.nCreateTime;
    }

    // Keys without a time: the first block on the active chain that pays them, else the cutoff.
    const CBlockIndex* pindexMax = chainActive[std::max(0, chainActive.Height() - KEY_BIRTH_CUTOFF_DEPTH)];
    std::map<CKeyID, const CBlockIndex*> mapKeyFirstBlock;
    std::set<CKeyID> setKeys;
    GetKeys(setKeys);
    for (const CKeyID& keyid : setKeys) {
        if (mapKeyBirth.count(keyid) > 0) continue;
        // Without a chain nothing dates the key: it is taken as born at the beginning, so no
        // key goes missing from the list.
        if (pindexMax == nullptr) {
            mapKeyBirth[keyid] = 0;
        } else {
            mapKeyFirstBlock[keyid] = pindexMax;
        }
    }
    if (mapKeyFirstBlock.empty()) return;

    std::vector<CKeyID> vAffected;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, wtx.hashInBlock);
        if (pindex == nullptr || !chainActive.Contains(pindex)) continue;
        const int nHeight = pindex->nHeight;
        for (const CTxOut& txout : wtx.vout) {
            vAffected.clear();
            CollectAffectedKeys(*this, txout.scriptPubKey, vAffected);
            for (const CKeyID& keyid : vAffected) {
                const auto rit = mapKeyFirstBlock.find(keyid);
                if (rit != mapKeyFirstBlock.end() && nHeight < rit->second->nHeight) rit->second = pindex;
            }
        }
    }

    for (const auto& item : mapKeyFirstBlock) mapKeyBirth[item.first] = item.second->GetBlockTime() - KEY_BIRTH_TIME_SLACK;
}
