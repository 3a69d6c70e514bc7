/*
 * Turns one key and value pair of the wallet file into state of a CWallet and tallies in a
 * CWalletLoadState. ReadWalletRecord takes the type text that leads the key and passes the rest of
 * both streams to ReadRecord, which branches on it and sends transactions to ReadTx and plain
 * private keys to ReadPlainKey. Each >> takes the next bytes, so the order of the reads is the
 * record's layout. What depends on other records, such as whether a pool key is held, is only
 * noted in the state. An exception on the way ends as false.
 */
#include "wallet/wallet_load.h"

#include "chain/tx_check.h"
#include "chain/validation_state.h"
#include "crypto/hash.h"
#include "key/hdchain.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "textforms/base58_address.h"
#include "util/strencodings.h"
#include "util/format.h"
#include "util/log.h"
#include "wallet/accounting_entry.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/wallet.h"
#include "wallet/wallet_key.h"
#include "wallet/wallet_tx.h"

#include <exception>

namespace {

// Old programs stored an upgrade marker in the flag of the time received; these values carry it.
constexpr uint32_t OLD_TX_LAYOUT_FIRST = 31404;
constexpr uint32_t OLD_TX_LAYOUT_LAST = 31703;

CTxDestination DestinationOf(const std::string& strAddress) { return CFerroxAddress(strAddress).Get(); }

// Works on a local copy: the transaction must pass CheckTransaction and hash to the txid in its
// key before the wallet or the state is touched.
bool ReadTx(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadState& state, std::string& strErr)
{
    uint256 hash;
    ssKey >> hash;
    CWalletTx wtx;
    ssValue >> wtx;
    CValidationState validation;
    if (!(CheckTransaction(wtx, validation) && wtx.GetHash() == hash && validation.IsValid())) return false;

    // Both bounds belong to the range. A flag of 31500 with no bytes left in the value becomes 0;
    // with bytes left, they hold the real flag, an unused byte and the account, in that order.
    if (wtx.fReceivedTimeIsTxTime >= OLD_TX_LAYOUT_FIRST && wtx.fReceivedTimeIsTxTime <= OLD_TX_LAYOUT_LAST) {
        const uint32_t nOldFlag = wtx.fReceivedTimeIsTxTime;
        if (ssValue.empty()) {
            strErr = FormatToString("LoadWallet() repairing tx ver=%d %s", nOldFlag, hash.ToString());
            wtx.fReceivedTimeIsTxTime = 0;
        } else {
            char fTmp = 0;
            char fUnused = 0;
            ssValue >> fTmp >> fUnused >> wtx.strSourceAccount;
            strErr = FormatToString("LoadWallet() upgrading tx ver=%d %d '%s' %s", nOldFlag, static_cast<int>(fTmp),
                                    wtx.strSourceAccount, hash.ToString());
            // Going through unsigned char keeps a byte of 0x80 or more from being sign extended
            // where char is signed: 0xFF gives 255.
            wtx.fReceivedTimeIsTxTime = static_cast<unsigned char>(fTmp);
        }
        state.vUpgradeTx.push_back(hash);
    }
    if (wtx.nOrderPosition == -1) state.fUnordered = true;
    if (wtx.fCommitPending) {
        // A payment whose commit did not finish was never sent and its caller was told it failed:
        // the wallet holds it as abandoned, so that nothing sends it and its coins are spendable.
        wtx.fCommitPending = false;
        wtx.hashInBlock = ABANDON_HASH;
        wtx.nPosInBlock = -1;
        LogPrintf("LoadWallet: the payment %s was never committed; it is held as abandoned\n", hash.ToString());
    }
    // From the file: nothing is written.
    static_cast<void>(wallet.AddToWallet(wtx, true, nullptr));
    return true;
}

bool ReadPlainKey(CWallet& wallet, const std::string& strType, CDataStream& ssKey, CDataStream& ssValue,
                  CWalletLoadState& state, std::string& strErr)
{
    CPubKey vchPubKey;
    ssKey >> vchPubKey;
    if (!vchPubKey.IsValid()) {
        strErr = "Error reading wallet database: CPubKey corrupt";
        return false;
    }
    CPrivKey pkey;
    if (strType == "key") {
        // Counted before the value is read, so a record whose private key turns out unreadable
        // still counts.
        ++state.nPlainKeys;
        ssValue >> pkey;
    } else {
        CWalletKey wkey;
        ssValue >> wkey;
        pkey = wkey.vchPrivKey;
    }

    // A record shorter than a check value has none.
    uint256 hashCheck;
    // With 32 bytes or more left the check value is read; with fewer, hashCheck stays null and
    // Load below is not told to skip its check.
    if (ssValue.size() >= hashCheck.size()) ssValue >> hashCheck;

    bool fSkipCheck = false;
    if (!hashCheck.IsNull()) {
        SecureVector vchKey;
        vchKey.reserve(vchPubKey.size() + pkey.size());
        vchKey.insert(vchKey.end(), vchPubKey.begin(), vchPubKey.end());
        vchKey.insert(vchKey.end(), pkey.begin(), pkey.end());
        if (Hash(vchKey.begin(), vchKey.end()) != hashCheck) {
            strErr = "Error reading wallet database: CPubKey/CPrivKey corrupt";
            return false;
        }
        // The hash covers the public key followed by the private key, so a match already ties the
        // two together and Load may skip its own check.
        fSkipCheck = true;
    }

    CKey key;
    if (!key.Load(pkey, vchPubKey, fSkipCheck)) {
        strErr = "Error reading wallet database: CPrivKey corrupt";
        return false;
    }
    // Into the store only: the wallet's own override would write the key again.
    if (!wallet.CCryptoKeyStore::AddKeyPubKey(key, vchPubKey)) {
        strErr = "Error reading wallet database: LoadKey failed";
        return false;
    }
    return true;
}

bool ReadRecord(CWallet& wallet, const std::string& strType, CDataStream& ssKey, CDataStream& ssValue,
                CWalletLoadState& state, std::string& strErr)
{
    if (strType == "name" || strType == "purpose") {
        std::string strAddress;
        std::string strValue;
        ssKey >> strAddress;
        ssValue >> strValue;
        // The entry is created by whichever of the two records comes first, and the other fills in
        // its own field.
        CAddressBookEntry& entry = wallet.mapAddressBook[DestinationOf(strAddress)];
        (strType == "name" ? entry.strLabel : entry.strPurpose) = strValue;
    } else if (strType == "tx") {
        return ReadTx(wallet, ssKey, ssValue, state, strErr);
    } else if (strType == "acentry") {
        std::string strAccount;
        uint64_t nNumber = 0;
        ssKey >> strAccount >> nNumber;
        // Raises the shared counter to at least nNumber and never lowers it. A failed exchange
        // reloads nCounter, so the loop also ends when another thread has gone past nNumber. From
        // 0, the numbers 3, 9, 7 leave it at 3, 9, 9.
        uint64_t nCounter = nAccountingEntryCounter.load();
        while (nNumber > nCounter && !nAccountingEntryCounter.compare_exchange_weak(nCounter, nNumber)) {
        }
        // The entry is decoded only to look for a missing position, so one item without a position
        // makes reading further entries needless.
        if (!state.fUnordered) {
            CAccountingEntry acentry;
            ssValue >> acentry;
            if (acentry.nOrderPos == -1) state.fUnordered = true;
        }
    } else if (strType == "watchs") {
        CScript script;
        char fYes = 0;
        ssKey >> script;
        ssValue >> fYes;
        if (fYes == '1') wallet.LoadWatchOnly(script);
        // A watched script has no birth time: rescans start from the beginning.
        wallet.nFirstKeyTime = 1;
    } else if (strType == "key" || strType == "wkey") {
        return ReadPlainKey(wallet, strType, ssKey, ssValue, state, strErr);
    } else if (strType == "mkey") {
        uint32_t nID = 0;
        CMasterKey kMasterKey;
        ssKey >> nID;
        ssValue >> kMasterKey;
        // Checked before the assignment, which would otherwise replace the first master key and
        // lose the keys encrypted under it.
        if (wallet.mapMasterKeyRecords.count(nID) != 0) {
            strErr = FormatToString("Error reading wallet database: duplicate CMasterKey id %u", nID);
            return false;
        }
        wallet.mapMasterKeyRecords[nID] = kMasterKey;
        // EncryptWallet numbers a new master key one above this, so it must be the highest id met:
        // after ids 1 and 3 the next is 4.
        if (wallet.nLastMasterKeyId < nID) wallet.nLastMasterKeyId = nID;
    } else if (strType == "ckey") {
        CPubKey vchPubKey;
        ssKey >> vchPubKey;
        if (!vchPubKey.IsValid()) {
            strErr = "Error reading wallet database: CPubKey corrupt";
            return false;
        }
        std::vector<unsigned char> vchCryptedSecret;
        ssValue >> vchCryptedSecret;
        ++state.nCryptedKeys;
        if (!wallet.LoadCryptedKey(vchPubKey, vchCryptedSecret)) {
            strErr = "Error reading wallet database: LoadCryptedKey failed";
            return false;
        }
        state.fEncrypted = true;
    } else if (strType == "keymeta") {
        CPubKey vchPubKey;
        CKeyMetadata keyMeta;
        ssKey >> vchPubKey;
        ssValue >> keyMeta;
        ++state.nKeyMetas;
        // LoadKeyMetadata ignores a time of 0 and otherwise only lowers nFirstKeyTime once it is
        // set, so the 1 set below holds against later positive times: 500, 0, 300 give 500, 1, 1.
        wallet.LoadKeyMetadata(vchPubKey, keyMeta);
        // A key without a birth time may hold coins of any age: from the beginning, for good.
        if (keyMeta.nCreateTime == 0) wallet.nFirstKeyTime = 1;
    } else if (strType == "defaultkey") {
        ssValue >> wallet.vchDefaultPubKey;
    } else if (strType == "pool") {
        int64_t nIndex = 0;
        CKeyPool keypool;
        ssKey >> nIndex;
        ssValue >> keypool;
        wallet.LoadKeyPool(nIndex, keypool);
        // Noted even when LoadKeyPool left the entry out for an invalid key:
        // LeaveOutPoolKeysNotHeld erases by index and does not count an index that is absent.
        state.mapPoolKeys[nIndex] = keypool.vchPubKey.GetID();
    } else if (strType == "version") {
        ssValue >> state.nFileVersion;
        if (state.nFileVersion == 10300) state.nFileVersion = 300;
    } else if (strType == "cscript") {
        uint160 hash;
        CScript script;
        ssKey >> hash;
        ssValue >> script;
        if (!wallet.LoadCScript(script)) {
            strErr = "Error reading wallet database: LoadCScript failed";
            return false;
        }
    } else if (strType == "orderposnext") {
        ssValue >> wallet.nNextOrderPos;
    } else if (strType == "destdata") {
        std::string strAddress;
        std::string strKey;
        std::string strValue;
        ssKey >> strAddress >> strKey;
        ssValue >> strValue;
        if (!wallet.LoadDestData(DestinationOf(strAddress), strKey, strValue)) {
            strErr = "Error reading wallet database: LoadDestData failed";
            return false;
        }
    } else if (strType == "hdchain" || strType == "chdchain") {
        CHDChain chain;
        ssValue >> chain;
        // The true argument keeps the chain in memory only, since it has just come from the file.
        if (strType == "hdchain" ? !wallet.SetHDChain(chain, true) : !wallet.SetCryptedHDChain(chain, true)) {
            strErr = strType == "hdchain" ? "Error reading wallet database: SetHDChain failed"
                                          : "Error reading wallet database: SetHDCryptedChain failed";
            return false;
        }
    } else if (strType == "hdpubkey") {
        CPubKey vchPubKey;
        CHDPubKey hdPubKey;
        ssKey >> vchPubKey;
        ssValue >> hdPubKey;
        // LoadHDPubKey files the entry under the public key in the value, so a differing one in
        // the record's key would leave it under the wrong id.
        if (vchPubKey != hdPubKey.extPubKey.pubkey) {
            strErr = "Error reading wallet database: CHDPubKey corrupt";
            return false;
        }
        if (!wallet.LoadHDPubKey(hdPubKey)) {
            strErr = "Error reading wallet database: LoadHDPubKey failed";
            return false;
        }
    }
    return true;
}

} // namespace

// Master keys and HD chains count because encrypted and derived private keys cannot be had without
// them. An "hdpubkey" record does not: GetKey derives its private key from the chain.
bool IsKeyType(const std::string& strType)
{
    return strType == "key" || strType == "wkey" || strType == "mkey" || strType == "ckey" || strType == "hdchain" ||
           strType == "chdchain";
}

bool ReadWalletRecord(CWallet& wallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadState& state,
                      std::string& strType, std::string& strErr)
{
    try {
        // Cleared first, so that a throw while reading the type does not leave the previous
        // record's type with the caller.
        strType.clear();
        ssKey >> strType;
        return ReadRecord(wallet, strType, ssKey, ssValue, state, strErr);
    } catch (const std::exception&) {
        // Nothing is rolled back: tallies raised and wallet fields set before the throw stay as
        // they are.
        return false;
    }
}
