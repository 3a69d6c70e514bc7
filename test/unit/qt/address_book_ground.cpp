/*
 * Sets up and takes down a wallet, its wallet model and an address table model for one test, and
 * offers helpers that change or read the address book. A change goes to the wallet, whose
 * notification is posted to the table model as a queued call, so Rows() shows it only after
 * Settle(), while InBook() reads the wallet at once. Setup steps that fail end the process through
 * qFatal().
 */
#include "address_book_ground.h"

#include "qt/address_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "wallet/passphrase_calibration.h"
#include "wallet/wallet.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

AddressBookGround::AddressBookGround(unsigned int nPoolKeys)
{
    // The wallet member already exists when this body runs, so the pool size takes effect through
    // the TopUpKeyPool() call below.
    ForceSetArg("-keypool", std::to_string(nPoolKeys));
    // Derivation rounds calibrated on a clock that never moves: quick trials.
    SetCalibrationClockForTests([] { return int64_t{0}; });
    wallet.Wallet().TopUpKeyPool();
    walletModel = std::make_unique<WalletModel>(nullptr, &wallet.Wallet(), nullptr);
    model = new AddressTableModel(&wallet.Wallet(), walletModel.get());
    Forward(model);
}

AddressBookGround::~AddressBookGround()
{
    // Notifications stop first. Then the wallet model goes, taking its child table model along
    // while the wallet is still alive. The clock and the argument are process-wide and would
    // otherwise reach the next test.
    forwarding.disconnect();
    walletModel.reset();
    SetCalibrationClockForTests(nullptr);
    WipeArg("-keypool");
}

const SecureString& AddressBookGround::Passphrase()
{
    static const SecureString passphrase("correct horse");
    return passphrase;
}

void AddressBookGround::EncryptAndLock()
{
    if (!wallet.Wallet().EncryptWallet(Passphrase())) qFatal("AddressBookGround: the wallet was not encrypted");
    wallet.Wallet().Lock();
}

void AddressBookGround::EmptyKeyPool()
{
    CPubKey key;
    // Call this after EncryptAndLock(), which leaves a fresh pool.
    while (wallet.Wallet().KeypoolCountExternalKeys() > 0) {
        if (!wallet.Wallet().GetKeyFromPool(key, false)) qFatal("AddressBookGround: no key from the pool");
    }
}

CTxDestination AddressBookGround::OwnKey()
{
    CPubKey key;
    if (!wallet.Wallet().GetKeyFromPool(key, false)) qFatal("AddressBookGround: no key from the pool");
    return key.GetID();
}

CTxDestination AddressBookGround::WatchedScript()
{
    // The new key is dropped inside Foreign(), so the wallet can watch the script but not spend
    // from it.
    const CTxDestination dest = Foreign();
    LOCK(wallet.Wallet().cs_wallet);
    if (!wallet.Wallet().AddWatchOnly(GetScriptForDestination(dest))) qFatal("AddressBookGround: not watched");
    return dest;
}

CTxDestination AddressBookGround::Foreign()
{
    CKey key;
    key.MakeNewKey(true);
    return key.GetPubKey().GetID();
}

QString AddressBookGround::Text(const CTxDestination& dest)
{
    return QString::fromStdString(CFerroxAddress(dest).ToString());
}

void AddressBookGround::Label(const CTxDestination& dest, const std::string& label, const std::string& purpose)
{
    if (!wallet.Wallet().SetAddressBookEntry(dest, label, purpose)) qFatal("AddressBookGround: no label stored");
}

void AddressBookGround::SetPurposeInMemory(const CTxDestination& dest, const std::string& purpose)
{
    LOCK(wallet.Wallet().cs_wallet);
    // Writes straight to the map: no notification is sent, and a missing entry is created. A model
    // that is already built does not learn of it.
    wallet.Wallet().mapAddressBook[dest].strPurpose = purpose;
}

void AddressBookGround::Forward(AddressTableModel* target)
{
    // Becomes null when the target is destroyed, so a late notification is dropped.
    QPointer<AddressTableModel> receiver(target);
    // Assigning to the scoped connection ends the previous one, so a single target receives the
    // notifications.
    forwarding = wallet.Wallet().NotifyAddressBookChanged.connect(
        [receiver](CWallet*, const CTxDestination& address, const std::string& label, bool isMine,
                   const std::string& purpose, ChangeType status) {
            if (!receiver) return;
            QMetaObject::invokeMethod(receiver.data(), "updateEntry", Qt::QueuedConnection,
                                      Q_ARG(QString, Text(address)), Q_ARG(QString, QString::fromStdString(label)),
                                      Q_ARG(bool, isMine), Q_ARG(QString, QString::fromStdString(purpose)),
                                      Q_ARG(int, static_cast<int>(status)));
        });
}

void AddressBookGround::Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QStringList AddressBookGround::Rows() const
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        // The edit role below gives an unlabelled row as empty text, not as the shown "(no
        // label)".
        const QVariant type = model->index(row, 0).data(AddressTableModel::TypeRole);
        rows << (type.isValid() ? type.toString() : QStringLiteral("-")) + QLatin1Char('|') +
                    model->index(row, AddressTableModel::Label).data(Qt::EditRole).toString() + QLatin1Char('|') +
                    model->index(row, AddressTableModel::Address).data(Qt::EditRole).toString();
    }
    return rows;
}

QString AddressBookGround::InBook(const QString& address) const
{
    CWallet& w = wallet.Wallet();
    LOCK(w.cs_wallet);
    // find() and not operator[], which would add the entry it looks for.
    const auto it = w.mapAddressBook.find(CFerroxAddress(address.toStdString()).Get());
    if (it == w.mapAddressBook.end()) return QStringLiteral("absent");
    return QString::fromStdString(it->second.strPurpose + "|" + it->second.strLabel);
}

void AddressBookGround::AnswerUnlock(bool unlock)
{
    // The direct connection runs the answer inside the signal, so the asker sees the wallet's new
    // state as soon as the emit returns. Each call adds a handler, so disconnect the old one
    // before changing the answer.
    QObject::connect(
        walletModel.get(), &WalletModel::requireUnlock, walletModel.get(),
        [this, unlock](bool) {
            ++unlockRequests;
            if (unlock) wallet.Wallet().Unlock(Passphrase());
        },
        Qt::DirectConnection);
}
