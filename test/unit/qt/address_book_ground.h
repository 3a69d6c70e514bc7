// The address book tests' common ground: a wallet of their own, its wallet model, and an address
// table model (the wallet model's child) that receives the book's notifications by queued calls.
// Settle() runs those calls.
#ifndef ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H
#define ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H

#include "wallet_ground.h"

#include <QString>
#include <QStringList>

#include <memory>

class AddressTableModel;
class WalletModel;

class AddressBookGround
{
public:
    explicit AddressBookGround(unsigned int nPoolKeys = 2);
    ~AddressBookGround();

    // Runs the queued notifications.
    static void Settle();
    // The model's rows as "type|label|address", type S, R or - (no type text), in row order.
    QStringList Rows() const;
    // The book's entry of the address as "purpose|label", or "absent".
    QString InBook(const QString& address) const;
    // Counts the wallet model's passphrase requests and answers each with unlock (or cancels).
    void AnswerUnlock(bool unlock);
    int unlockRequests = 0;

    WalletGround wallet;
    std::unique_ptr<WalletModel> walletModel;
    AddressTableModel* model;
};

#endif // ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H
