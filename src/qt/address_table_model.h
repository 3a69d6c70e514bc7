// AddressTableModel: the wallet's address book as a table of label and address, with every edit
// of the book the views offer (add a sending address, draw a new receiving address, change a
// label or a sending address, delete a sending address). It caches copies of the book's entries,
// ascending by address text, read once at construction; afterwards only updateEntry, fed with the
// wallet's notifications by the wallet model's queued calls, changes the cache. The edits write to
// the wallet alone: their rows appear, change or go when that notification arrives.
//
// GUI thread only. The wallet's cs_wallet is taken around each read or write of the book, never
// while a key is drawn or an unlock is requested (which may show a modal dialog).
#ifndef ZORVANE_QT_ADDRESS_TABLE_MODEL_H
#define ZORVANE_QT_ADDRESS_TABLE_MODEL_H

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class AddressTablePriv;
class CWallet;
class WalletModel;

class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Reads the wallet's book into the cache. The wallet model is the Qt parent; addRow needs it
    // (address checks, unlock requests), the rest of the model does not.
    AddressTableModel(CWallet* wallet, WalletModel* parent);
    ~AddressTableModel() override;

    enum ColumnIndex {
        Label = 0,
        Address = 1,
    };

    // The entry type as text: Send, Receive, or invalid for an entry of any other purpose.
    static const int TypeRole = Qt::UserRole;

    // Outcome of the last addRow or setData.
    enum EditStatus {
        OK,
        NoChanges,
        InvalidAddress,
        DuplicateAddress,
        WalletUnlockFailure,
        KeyGenerationFailure,
        WalletWriteFailure,   // the change could not be written to the disk
        WalletWriteUncertain, // a write failed after the change reached the database log: it may be
                              // there after the restart
    };

    // Type texts: the values of TypeRole, the type argument of addRow, the page filters.
    static const QString Send;
    static const QString Receive;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Edit role only: a label of any entry, the address of a sending entry (an address edit of
    // another entry passes the checks and changes nothing). False with editStatus telling why.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    // One row that is not a receiving entry; true once the wallet was told (the row goes later).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds a sending address (type Send) or draws a receiving address from the key pool (type
    // Receive, address ignored; asks for an unlock only when the pool is empty on a locked
    // wallet). The address added, or a null text with editStatus telling why; any other type
    // gives a null text with OK.
    QString addRow(const QString& type, const QString& label, const QString& address);

    // The label of the address in the wallet's book; a null text when it is not there.
    QString labelForAddress(const QString& address) const;
    // The row of the address (entries of every type), -1 when absent.
    int lookupAddress(const QString& address) const;

    EditStatus getEditStatus() const { return editStatus; }

    // dataChanged over the whole row.
    void emitDataChanged(int index);

public Q_SLOTS:
    // One address-book notification of the wallet; status is its ChangeType.
    void updateEntry(const QString& address, const QString& label, bool isMine, const QString& purpose,
                     int status);

private:
    friend class AddressTablePriv;

    WalletModel* walletModel;
    CWallet* wallet;
    std::unique_ptr<AddressTablePriv> priv;
    QStringList columns;
    EditStatus editStatus;

    // addRow's two halves: the checked sending address, or a fresh receiving one; null on refusal.
    QString checkedSendingAddress(const QString& address);
    QString newReceivingAddress();
};

#endif // ZORVANE_QT_ADDRESS_TABLE_MODEL_H
