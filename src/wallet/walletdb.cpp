/*
 * Maps wallet data onto typed records in a key-value file. An operation builds a key from a type
 * string and the items that identify the record, then hands it to the Read, Write, Erase or Exists
 * inherited from CDB. Records with nothing to tell apart, such as the best block, use the type
 * string alone. Where one change touches several records, the order of the steps decides what
 * remains after a failure: secrets are stored in encrypted form before their plain form is erased.
 * Nothing here opens a transaction, so grouping such steps is up to the caller.
 */
#include "wallet/walletdb.h"

#include "crypto/hash.h"
#include "key/hdchain.h"
#include "key/mnemonic.h"
#include "wallet/account.h"
#include "wallet/accounting_entry.h"
#include "wallet/key_metadata.h"
#include "wallet/key_pool.h"
#include "wallet/master_key.h"
#include "wallet/wallet_settings.h"
#include "wallet/wallet_tx.h"

#include <utility>

namespace {
// Counts operations, not records: WriteKey stores two records but adds 1. Callers run it before
// their first write, so an early return is counted as well.
void CountUpdate() { ++nWalletDbUpdateCount; }
} // namespace

// The type is wrapped in std::string because a bare literal would enter the pair as a char
// pointer. A string is stored with its length in front, as in ENCRYPTION_PENDING_KEY, where the 12
// letters of "cryptpending" follow the byte 0x0c.
bool CWalletDB::WriteName(const std::string& strAddress, const std::string& strName)
{
    CountUpdate();
    return Write(std::make_pair(std::string("name"), strAddress), strName);
}

bool CWalletDB::EraseName(const std::string& strAddress)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("name"), strAddress));
}

bool CWalletDB::WritePurpose(const std::string& strAddress, const std::string& strPurpose)
{
    CountUpdate();
    return Write(std::make_pair(std::string("purpose"), strAddress), strPurpose);
}

bool CWalletDB::ErasePurpose(const std::string& strAddress)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("purpose"), strAddress));
}

// The inner pair makes address and strKey both part of the record key, so one address can hold
// several values, and writing one again replaces that value alone.
bool CWalletDB::WriteDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue)
{
    CountUpdate();
    return Write(std::make_pair(std::string("destdata"), std::make_pair(strAddress, strKey)), strValue);
}

bool CWalletDB::EraseDestData(const std::string& strAddress, const std::string& strKey)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("destdata"), std::make_pair(strAddress, strKey)));
}

bool CWalletDB::WriteTx(const uint256& hash, const CWalletTx& wtx)
{
    CountUpdate();
    return Write(std::make_pair(std::string("tx"), hash), wtx);
}

bool CWalletDB::EraseTx(const uint256& hash)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("tx"), hash));
}

bool CWalletDB::WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta)
{
    CountUpdate();
    // Metadata goes first and refuses to overwrite, so a public key that already has a "keymeta"
    // record ends the call here, before the private key is written.
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta, false)) return false;

    // The check value binds the private key to its public key: the hash of both.
    SecureVector vchKey;
    // Reserving the full length keeps the two inserts from reallocating, which would copy private
    // key bytes into a second buffer. A 33-byte public key and a 214-byte private key reserve 247
    // bytes.
    vchKey.reserve(vchPubKey.size() + vchPrivKey.size());
    vchKey.insert(vchKey.end(), vchPubKey.begin(), vchPubKey.end());
    vchKey.insert(vchKey.end(), vchPrivKey.begin(), vchPrivKey.end());
    const uint256 hashCheck = Hash(vchKey.begin(), vchKey.end());

    return Write(std::make_pair(std::string("key"), vchPubKey), std::make_pair(vchPrivKey, hashCheck), false);
}

bool CWalletDB::WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                const CKeyMetadata& keyMeta)
{
    CountUpdate();
    // Overwrites, unlike WriteKey: a key that is being encrypted usually has the metadata WriteKey
    // stored for it, and refusing would make the call fail.
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta)) return false;
    // Must succeed before the erases below. If it fails, the plain record is untouched and the key
    // can still be read.
    if (!Write(std::make_pair(std::string("ckey"), vchPubKey), vchCryptedSecret, false)) return false;
    // A plain record left behind would keep the key in the clear: that is a failure too.
    return Erase(std::make_pair(std::string("key"), vchPubKey)) &&
           Erase(std::make_pair(std::string("wkey"), vchPubKey));
}

bool CWalletDB::WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey)
{
    CountUpdate();
    // The cast fixes the width of the number in the record key; a read has to use the same type to
    // find the record.
    return Write(std::make_pair(std::string("mkey"), static_cast<uint32_t>(nID)), kMasterKey);
}

bool CWalletDB::WriteCScript(const CScriptID& hash, const CScript& redeemScript)
{
    CountUpdate();
    return Write(std::make_pair(std::string("cscript"), hash), redeemScript, false);
}

bool CWalletDB::WriteWatchOnly(const CScript& script)
{
    CountUpdate();
    // The script itself is the record key, so the value carries no information and the record's
    // presence is what matters. Adding a script twice succeeds.
    return Write(std::make_pair(std::string("watchs"), script), '1');
}

bool CWalletDB::EraseWatchOnly(const CScript& script)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("watchs"), script));
}

bool CWalletDB::WriteBestBlock(const CBlockLocator& locator)
{
    CountUpdate();
    // The older record stays present but empty; the locator lives in the newer one.
    const bool fEmptied = Write(std::string("bestblock"), CBlockLocator());
    // The first result is kept in a variable and tested last, so a failure to empty the older
    // record does not keep the locator from being written.
    return Write(std::string("bestblock_nomerkle"), locator) && fEmptied;
}

bool CWalletDB::EraseBestBlock()
{
    CountUpdate();
    const bool fErased = Erase(std::string("bestblock"));
    // Both records have to go, since ReadBestBlock falls back from one to the other. The second
    // erase runs even when the first failed.
    return Erase(std::string("bestblock_nomerkle")) && fErased;
}

bool CWalletDB::ReadBestBlock(CBlockLocator& locator)
{
    // The empty locator that WriteBestBlock leaves here reads successfully, so success alone is
    // not enough: without the vHave test the caller would get the empty one.
    if (Read(std::string("bestblock"), locator) && !locator.vHave.empty()) return true;
    return Read(std::string("bestblock_nomerkle"), locator);
}

bool CWalletDB::WriteOrderPosNext(int64_t nOrderPosNext)
{
    CountUpdate();
    return Write(std::string("orderposnext"), nOrderPosNext);
}

bool CWalletDB::WriteDefaultKey(const CPubKey& vchPubKey)
{
    CountUpdate();
    return Write(std::string("defaultkey"), vchPubKey);
}

bool CWalletDB::ReadPool(int64_t nPool, CKeyPool& keypool)
{
    return Read(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::WritePool(int64_t nPool, const CKeyPool& keypool)
{
    CountUpdate();
    return Write(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::ErasePool(int64_t nPool)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("pool"), nPool));
}

bool CWalletDB::WriteMinVersion(int nVersion) { return Write(std::string("minversion"), static_cast<int32_t>(nVersion)); }

bool CWalletDB::WriteEncryptionPending(int64_t nTime)
{
    CountUpdate();
    return Write(std::string("cryptpending"), nTime);
}

bool CWalletDB::ReadEncryptionPending(int64_t& nTime) { return Read(std::string("cryptpending"), nTime); }

bool CWalletDB::WriteZapPending(int nMode)
{
    CountUpdate();
    return Write(std::string("zappending"), static_cast<int32_t>(nMode));
}

bool CWalletDB::ReadZapPending(int& nMode)
{
    // Read through a local of the stored width, so nMode keeps its value when the read fails.
    int32_t nStored = 0;
    if (!Read(std::string("zappending"), nStored)) return false;
    nMode = nStored;
    return true;
}

bool CWalletDB::EraseZapPending()
{
    CountUpdate();
    return Erase(std::string("zappending"));
}

bool CWalletDB::WriteZappedTx(const uint256& hash, const CWalletTx& wtx)
{
    CountUpdate();
    return Write(std::make_pair(std::string("zappedtx"), hash), wtx);
}

bool CWalletDB::EraseZappedTx(const uint256& hash)
{
    CountUpdate();
    return Erase(std::make_pair(std::string("zappedtx"), hash));
}

// Tests for the key without reading a CWalletTx, so the answer does not show that the record
// parses.
bool CWalletDB::HasZappedTx(const uint256& hash) { return Exists(std::make_pair(std::string("zappedtx"), hash)); }

bool CWalletDB::ReadAccount(const std::string& strAccount, CAccount& account)
{
    // Clears what the caller's object held before, so a missing record cannot pass off an earlier
    // account's key as this one's.
    account.SetNull();
    return Read(std::make_pair(std::string("acc"), strAccount), account);
}

bool CWalletDB::WriteAccount(const std::string& strAccount, const CAccount& account)
{
    return Write(std::make_pair(std::string("acc"), strAccount), account);
}

// Shared by both WriteAccountingEntry overloads, which check IsStorable first; this step does not.
// The account is part of the key, so the same number under two accounts gives two records.
bool CWalletDB::WriteAccountingEntryRecord(uint64_t nAccEntryNum, const CAccountingEntry& acentry)
{
    return Write(std::make_pair(std::string("acentry"), std::make_pair(acentry.strAccount, nAccEntryNum)), acentry);
}

bool CWalletDB::WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry)
{
    if (!acentry.IsStorable(SER_DISK, WALLET_DB_VERSION)) return false;
    return WriteAccountingEntryRecord(nAccEntryNum, acentry);
}

bool CWalletDB::WriteAccountingEntry(const CAccountingEntry& acentry)
{
    CountUpdate();
    if (!acentry.IsStorable(SER_DISK, WALLET_DB_VERSION)) return false;
    // Incremented before use: with the counter at 7 the entry is stored under 8. The check above
    // has to come first so that a refused entry leaves the counter at 7.
    return WriteAccountingEntryRecord(++nAccountingEntryCounter, acentry);
}

bool CWalletDB::WriteHDChain(const CHDChain& chain)
{
    CountUpdate();
    return Write(std::string("hdchain"), chain);
}

bool CWalletDB::WriteCryptedHDChain(const CHDChain& chain)
{
    CountUpdate();
    // Stored before the plain chain is erased, so a failed write leaves the plain one in place.
    if (!Write(std::string("chdchain"), chain)) return false;
    // A plain chain left behind would keep the seed in the clear: that is a failure too.
    return Erase(std::string("hdchain"));
}

bool CWalletDB::WriteHDPubKey(const CHDPubKey& hdPubKey, const CKeyMetadata& keyMeta)
{
    CountUpdate();
    // Shares the "keymeta" type with WriteKey, so a public key that already has metadata from
    // there is refused here, and the other way round.
    if (!Write(std::make_pair(std::string("keymeta"), hdPubKey.extPubKey.pubkey), keyMeta, false)) return false;
    return Write(std::make_pair(std::string("hdpubkey"), hdPubKey.extPubKey.pubkey), hdPubKey, false);
}
