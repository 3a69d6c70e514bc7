/*
 * Shows the wallet's address book to Qt views and passes their edits on to the wallet. Reads are
 * answered from the entries held by priv: index() puts a pointer to the entry into the model
 * index, and data, setData and flags take it out again. setData, addRow and removeRows turn the
 * address text into a destination and write it under cs_wallet through WrittenToDisk, without
 * touching priv. setData and addRow leave their reason in editStatus, which the next call of
 * either overwrites, so a view has to read it straight after a refusal.
 */
#include "qt/address_table_model.h"

#include "qt/address_table_priv.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"
#include "textforms/base58_address.h"
#include "wallet/db_env.h"
#include "wallet/wallet.h"

#include <QFont>

const QString AddressTableModel::Send = QStringLiteral("S");
const QString AddressTableModel::Receive = QStringLiteral("R");

namespace {

// The purpose an edit writes: a sending entry stays "send", every other one becomes "receive".
std::string PurposeOfEdited(const AddressTableEntry& rec)
{
    return rec.type == AddressTableEntry::Sending ? "send" : "receive";
}

// The status of an edit whose write failed: whether its change may be there after the restart.
AddressTableModel::EditStatus FailedWriteStatus(WriteFailure failure)
{
    return failure == WriteFailure::MAY_BE_WRITTEN ? AddressTableModel::WalletWriteUncertain
                                                   : AddressTableModel::WalletWriteFailure;
}

// The form for writes made through WrittenToDisk. Each caller asks right after its write returned
// false and still under cs_wallet, so that the outcome read belongs to that write.
// newReceivingAddress uses the other form, with the failure its own watch recorded.
AddressTableModel::EditStatus FailedWriteStatus()
{
    return FailedWriteStatus(LastWriteOutcome() == WriteOutcome::MAY_BE_WRITTEN ? WriteFailure::MAY_BE_WRITTEN
                                                                               : WriteFailure::NOT_WRITTEN);
}

} // namespace

// The cache is filled here, before a view can be attached, so no view has to be told of these
// first rows.
AddressTableModel::AddressTableModel(CWallet* walletIn, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), wallet(walletIn),
      priv(std::make_unique<AddressTablePriv>(walletIn, this)), editStatus(OK)
{
    columns << tr("Label") << tr("Address");
    priv->refreshAddressTable();
}

// Defined here because the unique_ptr must see the complete AddressTablePriv to delete it, and the
// class header only declares that type.
AddressTableModel::~AddressTableModel() = default;

int AddressTableModel::rowCount(const QModelIndex&) const { return priv->size(); }

int AddressTableModel::columnCount(const QModelIndex&) const { return columns.length(); }

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    // The pointer leads into the cache itself. An index must therefore not be kept across a
    // removal of its row; views that need to do so hold a QPersistentModelIndex.
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());

    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case Label:
            // The placeholder is for display only. An editor asks with the edit role and gets the
            // empty text, so "(no label)" can't be saved as a label by opening and closing the
            // editor.
            if (rec->label.isEmpty() && role == Qt::DisplayRole) return tr("(no label)");
            return rec->label;
        case Address:
            return rec->address;
        default:
            return QVariant();
        }
    }
    if (role == Qt::FontRole) {
        if (index.column() == Address) return GUIUtil::fixedPitchFont();
        return QFont();
    }
    if (role == TypeRole) {
        switch (rec->type) {
        case AddressTableEntry::Sending:
            return Send;
        case AddressTableEntry::Receiving:
            return Receive;
        default:
            return QVariant();
        }
    }
    return QVariant();
}

bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());
    const std::string strPurpose = PurposeOfEdited(*rec);
    // Reset before the role is checked: a call with a role other than EditRole returns false with
    // the status OK, and no older reason is left standing.
    editStatus = OK;
    if (role != Qt::EditRole) return false;

    // Held from here through the checks and the write, so no other thread can add the new address
    // to the book between the duplicate check and the move.
    LOCK(wallet->cs_wallet);
    const CTxDestination curAddress = CFerroxAddress(rec->address.toStdString()).Get();
    if (index.column() == Label) {
        if (rec->label == value.toString()) {
            editStatus = NoChanges;
            return false;
        }
        if (!WrittenToDisk([&] { return wallet->SetAddressBookEntry(curAddress, value.toString().toStdString(),
                                                                    strPurpose); })) {
            editStatus = FailedWriteStatus();
            return false;
        }
        return true;
    }
    if (index.column() == Address) {
        const CTxDestination newAddress = CFerroxAddress(value.toString().toStdString()).Get();
        if (std::holds_alternative<CNoDestination>(newAddress)) {
            editStatus = InvalidAddress;
            return false;
        }
        // Compared as destinations, not as texts, and tested before the duplicate check: the
        // entry's own address is in the book, so an unchanged address would otherwise be reported
        // as DuplicateAddress instead of NoChanges.
        if (newAddress == curAddress) {
            editStatus = NoChanges;
            return false;
        }
        if (wallet->mapAddressBook.count(newAddress)) {
            editStatus = DuplicateAddress;
            return false;
        }
        if (rec->type == AddressTableEntry::Sending) {
            // The book's label, not the cached one: a label written by the same submission has not
            // reached the cache yet, and the moved entry must keep it.
            const auto it = wallet->mapAddressBook.find(curAddress);
            // Copied out before the delete below, which takes away the entry the iterator points
            // to.
            const std::string strLabel =
                it != wallet->mapAddressBook.end() ? it->second.strLabel : rec->label.toStdString();
            // A move is a delete and an insert inside one WrittenToDisk call. The insert stands
            // left of the &&, so it runs even when the delete returned false; the move counts as
            // done only when both succeeded. With fDeleted false and the insert true, fMoved is
            // false and the edit is refused.
            const bool fMoved = WrittenToDisk([&] {
                const bool fDeleted = wallet->DeleteAddressBookEntry(curAddress);
                return wallet->SetAddressBookEntry(newAddress, strLabel, strPurpose) && fDeleted;
            });
            if (!fMoved) {
                editStatus = FailedWriteStatus();
                return false;
            }
        }
    }
    return true;
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size()) {
        return columns[section];
    }
    return QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const auto* rec = static_cast<const AddressTableEntry*>(index.internalPointer());
    Qt::ItemFlags retval = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Only a sending address can change; a receiving entry keeps its address but not its label.
    if (rec->type == AddressTableEntry::Sending ||
        (rec->type == AddressTableEntry::Receiving && index.column() == Label)) {
        retval |= Qt::ItemIsEditable;
    }
    return retval;
}

QModelIndex AddressTableModel::index(int row, int column, const QModelIndex&) const
{
    // A row outside the cache gives a null entry and so an invalid index, the case that data,
    // setData and flags test before they use the pointer.
    AddressTableEntry* data = priv->index(row);
    if (data) return createIndex(row, column, data);
    return QModelIndex();
}

void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine,
                                    const QString& purpose, int status)
{
    priv->updateEntry(address, label, isMine, purpose, status);
}

QString AddressTableModel::checkedSendingAddress(const QString& address)
{
    // The text is checked first, so the lookup below only sees an address the wallet model
    // accepts. A refusal is a null text, which addRow tests with isNull().
    if (!walletModel->validateAddress(address)) {
        editStatus = InvalidAddress;
        return QString();
    }
    LOCK(wallet->cs_wallet);
    if (wallet->mapAddressBook.count(CFerroxAddress(address.toStdString()).Get())) {
        editStatus = DuplicateAddress;
        return QString();
    }
    return address;
}

QString AddressTableModel::newReceivingAddress()
{
    // Created before the first draw, so that Met() covers both draws. That is how a failed disk
    // write is told from an empty pool, which is the only case that leads to the unlock request.
    const CDBWriteFailureWatch watch;
    CPubKey newKey;
    if (!wallet->GetKeyFromPool(newKey, false)) {
        // A key whose records could not be put on the disk is no empty pool: no passphrase helps.
        if (watch.Met()) {
            editStatus = FailedWriteStatus(watch.Failure());
            return QString();
        }
        // The pool is empty on a locked wallet: a new key needs the keys. The unlock ends with
        // this block, so a wallet it unlocked is locked again at once.
        WalletModel::UnlockContext ctx(walletModel->requestUnlock());
        if (!ctx.isValid()) {
            editStatus = WalletUnlockFailure;
            return QString();
        }
        if (!wallet->GetKeyFromPool(newKey, false)) {
            editStatus = watch.Met() ? FailedWriteStatus(watch.Failure()) : KeyGenerationFailure;
            return QString();
        }
    }
    return QString::fromStdString(CFerroxAddress(newKey.GetID()).ToString());
}

QString AddressTableModel::addRow(const QString& type, const QString& label, const QString& address)
{
    // The helpers set a status only when they refuse, so OK has to be in place before they run.
    editStatus = OK;
    QString strAddress;
    std::string strPurpose;
    if (type == Send) {
        strAddress = checkedSendingAddress(address);
        strPurpose = "send";
    } else if (type == Receive) {
        strAddress = newReceivingAddress();
        strPurpose = "receive";
    }
    if (strAddress.isNull()) return QString();

    {
        LOCK(wallet->cs_wallet);
        const CTxDestination dest = CFerroxAddress(strAddress.toStdString()).Get();
        if (!WrittenToDisk([&] { return wallet->SetAddressBookEntry(dest, label.toStdString(), strPurpose); })) {
            editStatus = FailedWriteStatus();
            return QString();
        }
    }
    return strAddress;
}

bool AddressTableModel::removeRows(int row, int count, const QModelIndex&)
{
    // Null for a row outside the table, which the test below turns into a refusal.
    const AddressTableEntry* rec = priv->index(row);
    if (count != 1 || !rec || rec->type == AddressTableEntry::Receiving) {
        // Receiving addresses are the wallet's keys: never taken out of the book.
        return false;
    }
    LOCK(wallet->cs_wallet);
    const CTxDestination dest = CFerroxAddress(rec->address.toStdString()).Get();
    // There is no beginRemoveRows here: the row is still in the cache when this returns, and its
    // removal is signalled when the wallet's notification reaches updateEntry. Signalling it here
    // as well would announce the same removal twice.
    return WrittenToDisk([&] { return wallet->DeleteAddressBookEntry(dest); });
}

QString AddressTableModel::labelForAddress(const QString& address) const
{
    LOCK(wallet->cs_wallet);
    const auto it = wallet->mapAddressBook.find(CFerroxAddress(address.toStdString()).Get());
    // An entry with an empty label gives an empty text that is not null, so isNull() tells an
    // address missing from the book from one without a label.
    if (it != wallet->mapAddressBook.end()) return QString::fromStdString(it->second.strLabel);
    return QString();
}

int AddressTableModel::lookupAddress(const QString& address) const
{
    // The search runs down from row 0 and stops at the first hit. In an empty table the start
    // index is invalid, nothing matches and the result is -1.
    const QModelIndexList lst = match(index(0, Address, QModelIndex()), Qt::EditRole, address, 1, Qt::MatchExactly);
    if (lst.isEmpty()) return -1;
    return lst.at(0).row();
}

void AddressTableModel::emitDataChanged(int idx)
{
    // With the two columns set in the constructor the range runs from column 0 to column 1 of the
    // one row.
    Q_EMIT dataChanged(index(idx, 0, QModelIndex()), index(idx, columns.length() - 1, QModelIndex()));
}
