#include "address_book_ground.h"

#include "qt/address_table_model.h"
#include "qt/wallet_model.h"
#include "textforms/base58_address.h"
#include "wallet/wallet.h"

#include <QCoreApplication>

AddressBookGround::AddressBookGround(unsigned int nPoolKeys)
    : wallet(nPoolKeys), walletModel(std::make_unique<WalletModel>(nullptr, &wallet.Wallet(), nullptr)),
      model(new AddressTableModel(&wallet.Wallet(), walletModel.get()))
{
    wallet.Forward(model);
}

AddressBookGround::~AddressBookGround() { walletModel.reset(); }

void AddressBookGround::Settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QStringList AddressBookGround::Rows() const
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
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
    const auto it = w.mapAddressBook.find(CFerroxAddress(address.toStdString()).Get());
    if (it == w.mapAddressBook.end()) return QStringLiteral("absent");
    return QString::fromStdString(it->second.strPurpose + "|" + it->second.strLabel);
}

void AddressBookGround::AnswerUnlock(bool unlock)
{
    QObject::connect(
        walletModel.get(), &WalletModel::requireUnlock, walletModel.get(),
        [this, unlock](bool) {
            ++unlockRequests;
            if (unlock) wallet.Wallet().Unlock(WalletGround::Passphrase());
        },
        Qt::DirectConnection);
}
