/*
 * Keeps the sorted copy of the address book in step with the wallet and wraps each row change in
 * the signals the views need. refreshAddressTable fills the list from the wallet's map and sorts
 * it; updateEntry finds its place by binary search, so it relies on that order and preserves it.
 */
#include "qt/address_table_priv.h"

#include "qt/address_table_model.h"
#include "textforms/base58_address.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h" // also ChangeType

#include <QtDebug>

#include <algorithm>

namespace {

// The three overloads serve std::sort (entry, entry), std::lower_bound (entry, text) and
// std::upper_bound (text, entry). QString's operator< compares code units, so upper-case letters
// come before lower-case ones.
struct AddressTableEntryLessThan {
    bool operator()(const AddressTableEntry& a, const AddressTableEntry& b) const { return a.address < b.address; }
    bool operator()(const AddressTableEntry& a, const QString& b) const { return a.address < b; }
    bool operator()(const QString& a, const AddressTableEntry& b) const { return a < b.address; }
};

} // namespace

AddressTableEntry::Type entryTypeForPurpose(const QString& purpose, bool isMine)
{
    if (purpose == QLatin1String("send")) return AddressTableEntry::Sending;
    if (purpose == QLatin1String("receive")) return AddressTableEntry::Receiving;
    if (purpose == QLatin1String("unknown") || purpose.isEmpty()) {
        return isMine ? AddressTableEntry::Receiving : AddressTableEntry::Sending;
    }
    return AddressTableEntry::Hidden;
}

// Emits no model signals, so it suits only a cache that no view is showing yet.
void AddressTablePriv::refreshAddressTable()
{
    cachedEntries.clear();
    {
        LOCK(wallet->cs_wallet);
        for (const auto& item : wallet->mapAddressBook) {
            const bool fMine = IsMineDestination(*wallet, item.first) != OWN_NONE;
            cachedEntries.append(AddressTableEntry(
                entryTypeForPurpose(QString::fromStdString(item.second.strPurpose), fMine),
                QString::fromStdString(item.second.strLabel), QString::fromStdString(CFerroxAddress(item.first).ToString())));
        }
    }
    // The book is ordered by destination, not by text; the searches below need text order.
    std::sort(cachedEntries.begin(), cachedEntries.end(), AddressTableEntryLessThan());
}

void AddressTablePriv::updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose,
                                   int status)
{
    // Both searches give the half-open range of the address. With "A", "C", "E" cached, "C" gives
    // 1 and 2, while "D" gives 2 and 2, the place where it would be inserted.
    const auto lower = std::lower_bound(cachedEntries.begin(), cachedEntries.end(), address, AddressTableEntryLessThan());
    const auto upper = std::upper_bound(cachedEntries.begin(), cachedEntries.end(), address, AddressTableEntryLessThan());
    const int lowerIndex = static_cast<int>(lower - cachedEntries.begin());
    const int upperIndex = static_cast<int>(upper - cachedEntries.begin());
    const bool inModel = lower != upper;
    const AddressTableEntry::Type newEntryType = entryTypeForPurpose(purpose, isMine);

    switch (status) {
    case CT_NEW:
        if (inModel) {
            qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_NEW, but entry is already in model";
            break;
        }
        // Qt wants the begin call before the list changes and the end call after it; inserting at
        // the lower bound keeps the list sorted.
        parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
        cachedEntries.insert(lowerIndex, AddressTableEntry(newEntryType, label, address));
        parent->endInsertRows();
        break;
    case CT_UPDATED:
        if (!inModel) {
            qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_UPDATED, but entry is not in model";
            break;
        }
        // The address stays as it is, so the row keeps its place in the order.
        lower->type = newEntryType;
        lower->label = label;
        parent->emitDataChanged(lowerIndex);
        break;
    case CT_DELETED:
        if (!inModel) {
            qWarning() << "AddressTablePriv::updateEntry: Warning: Got CT_DELETED, but entry is not in model";
            break;
        }
        // The last row is inclusive here, the iterator range is not: indices 1 and 2 remove row 1
        // alone.
        parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
        cachedEntries.erase(lower, upper);
        parent->endRemoveRows();
        break;
    default:
        break;
    }
}

AddressTableEntry* AddressTablePriv::index(int idx)
{
    if (idx < 0 || idx >= cachedEntries.size()) return nullptr;
    // Points into the list, so it must not outlive the next refresh, insertion or removal.
    return &cachedEntries[idx];
}
