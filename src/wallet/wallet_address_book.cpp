/*
 * Keeps the map from destination to label, purpose and free key/value data in step with the
 * records in the wallet file, and appends accounting entries. New labels, purposes and values go
 * into the map first and then, if the wallet has a file, into records keyed by the address's text
 * form. An accounting entry goes the other way, database first. Setting or deleting an entry also
 * notifies listeners, before the label and purpose records are touched.
 */
#include "wallet/wallet.h"

#include "textforms/base58_address.h"

#include <variant>

bool CWallet::SetAddressBookEntry(const CTxDestination& address, const std::string& strLabel,
                                  const std::string& strPurpose)
{
    bool fUpdated = false;
    {
        LOCK(cs_wallet);
        const auto it = mapAddressBook.find(address);
        // Must be read before operator[] below, which creates the missing entry and would make
        // each address look like an update.
        fUpdated = it != mapAddressBook.end();
        CAddressBookEntry& entry = mapAddressBook[address];
        entry.strLabel = strLabel;
        // An empty purpose means "leave it as it is": neither the stored purpose nor its record
        // changes.
        if (!strPurpose.empty()) entry.strPurpose = strPurpose;
    }
    NotifyAddressBookChanged(this, address, strLabel, IsMineDestination(*this, address) != OWN_NONE, strPurpose,
                             fUpdated ? CT_UPDATED : CT_NEW);
    // False here means that nothing reached a file; the map has changed and listeners have been
    // told.
    if (!fHasFile) return false;

    const std::string strAddress = CFerroxAddress(address).ToString();
    if (!strPurpose.empty() && !CWalletDB(strFileName).WritePurpose(strAddress, strPurpose)) return false;
    return CWalletDB(strFileName).WriteName(strAddress, strLabel);
}

bool CWallet::DeleteAddressBookEntry(const CTxDestination& address)
{
    const std::string strAddress = CFerroxAddress(address).ToString();
    bool fErased = true;
    {
        LOCK(cs_wallet);
        const auto it = mapAddressBook.find(address);
        // These records go before the map entry, since only its mapDestData knows their keys.
        if (fHasFile && it != mapAddressBook.end()) {
            for (const auto& item : it->second.mapDestData) {
                // The erase stands left of && so that one failure doesn't stop the remaining ones;
                // the result stays false.
                fErased = CWalletDB(strFileName).EraseDestData(strAddress, item.first) && fErased;
            }
        }
        if (it != mapAddressBook.end()) mapAddressBook.erase(it);
    }
    NotifyAddressBookChanged(this, address, "", IsMineDestination(*this, address) != OWN_NONE, "", CT_DELETED);
    if (!fHasFile) return false;

    fErased = CWalletDB(strFileName).ErasePurpose(strAddress) && fErased;
    return CWalletDB(strFileName).EraseName(strAddress) && fErased;
}

bool CWallet::AddDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    if (std::holds_alternative<CNoDestination>(dest)) return false;
    // The stored value is the one read back at the next start: memory must hold the same.
    mapAddressBook[dest].mapDestData[key] = value;
    if (!fHasFile) return true;
    return CWalletDB(strFileName).WriteDestData(CFerroxAddress(dest).ToString(), key, value);
}

bool CWallet::EraseDestData(const CTxDestination& dest, const std::string& key)
{
    if (mapAddressBook[dest].mapDestData.erase(key) == 0) return false;
    if (!fHasFile) return true;
    return CWalletDB(strFileName).EraseDestData(CFerroxAddress(dest).ToString(), key);
}

bool CWallet::LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value)
{
    // Unlike AddDestData, insert keeps a value already held under the key, and nothing is written
    // back.
    mapAddressBook[dest].mapDestData.insert(std::make_pair(key, value));
    return true;
}

bool CWallet::GetDestData(const CTxDestination& dest, const std::string& key, std::string* value) const
{
    const auto it = mapAddressBook.find(dest);
    if (it == mapAddressBook.end()) return false;
    const auto jt = it->second.mapDestData.find(key);
    if (jt == it->second.mapDestData.end()) return false;
    // A null value pointer turns the call into a plain test for the key.
    if (value != nullptr) *value = jt->second;
    return true;
}

std::set<CTxDestination> CWallet::GetAccountAddresses(const std::string& strAccount) const
{
    LOCK(cs_wallet);
    std::set<CTxDestination> result;
    for (const auto& item : mapAddressBook) {
        if (item.second.strLabel == strAccount) result.insert(item.first);
    }
    return result;
}

bool CWallet::AddAccountingEntry(const CAccountingEntry& acentry, CWalletDB& walletdb)
{
    if (!walletdb.WriteAccountingEntry(acentry)) return false;
    listAccountingEntries.push_back(acentry);
    CAccountingEntry& entry = listAccountingEntries.back();
    // The map keeps a pointer, so it must point at the wallet's stored copy and not at the
    // caller's acentry. The null first member tells it from a transaction.
    mapOrderedItems.insert(std::make_pair(entry.nOrderPos, TxPair(nullptr, &entry)));
    return true;
}
