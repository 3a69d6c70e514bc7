// The address book tests' common ground: a wallet of their own (WalletGround) with a small key
// pool and quick passphrase rounds, its wallet model, and an address table model (the wallet
// model's child) that receives the book's notifications by queued calls, as the wallet model
// forwards them. Settle() runs those calls. One per test.
#ifndef ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H
#define ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H

#include "wallet_ground.h"

#include "script/standard.h"
#include "support/allocators.h"

#include <QString>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <string>

class AddressTableModel;
class WalletModel;

class AddressBookGround
{
public:
    // A plain wallet whose external pool holds nPoolKeys keys.
    explicit AddressBookGround(unsigned int nPoolKeys = 2);
    ~AddressBookGround();
    AddressBookGround(const AddressBookGround&) = delete;
    AddressBookGround& operator=(const AddressBookGround&) = delete;

    static const SecureString& Passphrase();
    // Encrypts with Passphrase(); the wallet ends locked with a fresh pool.
    void EncryptAndLock();
    // Draws every key of the external pool, so that a locked wallet has none left.
    void EmptyKeyPool();

    // A pool key of the wallet, a script it only watches, and a destination it knows nothing of.
    CTxDestination OwnKey();
    CTxDestination WatchedScript();
    static CTxDestination Foreign();
    static QString Text(const CTxDestination& dest);

    // Writes the book entry as the wallet's own calls do (purpose empty: unchanged).
    void Label(const CTxDestination& dest, const std::string& label, const std::string& purpose);
    // Sets the entry's purpose in memory, also to the empty text that no call writes.
    void SetPurposeInMemory(const CTxDestination& dest, const std::string& purpose);
    // From now on every address-book notification becomes a queued updateEntry of target.
    void Forward(AddressTableModel* target);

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
    AddressTableModel* model = nullptr;

private:
    boost::signals2::scoped_connection forwarding;
};

#endif // ZORVANE_TEST_QT_ADDRESS_BOOK_GROUND_H
