// The cache behind AddressTableModel: copies of the address book's entries, ascending by address
// text, so that a change costs two binary searches and one insertion or removal. GUI thread only.
#ifndef ZORVANE_QT_ADDRESS_TABLE_PRIV_H
#define ZORVANE_QT_ADDRESS_TABLE_PRIV_H

#include <QList>
#include <QString>

class AddressTableModel;
class CWallet;

struct AddressTableEntry {
    enum Type {
        Sending,
        Receiving,
        Hidden, // any purpose but "send", "receive", "unknown" and none: on neither tab
    };

    Type type;
    QString label;
    QString address;

    AddressTableEntry() : type(Hidden) {}
    AddressTableEntry(Type typeIn, const QString& labelIn, const QString& addressIn)
        : type(typeIn), label(labelIn), address(addressIn)
    {
    }
};

// The row type of a book entry from its purpose and whether the address is the wallet's
// (watch-only counts): "unknown" and no purpose follow ownership.
AddressTableEntry::Type entryTypeForPurpose(const QString& purpose, bool isMine);

class AddressTablePriv
{
public:
    AddressTablePriv(CWallet* wallet, AddressTableModel* parent) : wallet(wallet), parent(parent) {}

    // Reads the whole book under cs_wallet, then sorts outside the lock.
    void refreshAddressTable();
    // Applies one notification (status a ChangeType) with the parent's row signals; one that does
    // not fit the cache logs a warning and changes nothing.
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose, int status);

    int size() const { return cachedEntries.size(); }
    // Null outside 0 <= idx < size().
    AddressTableEntry* index(int idx);

private:
    CWallet* wallet;
    QList<AddressTableEntry> cachedEntries;
    AddressTableModel* parent;
};

#endif // ZORVANE_QT_ADDRESS_TABLE_PRIV_H
