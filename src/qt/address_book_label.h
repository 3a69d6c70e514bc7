// The label the wallet's address book gives an address text, for views that show addresses with
// their labels.
#ifndef ZORVANE_QT_ADDRESS_BOOK_LABEL_H
#define ZORVANE_QT_ADDRESS_BOOK_LABEL_H

#include <QString>

#include <string>

class CWallet;

// The label (UTF-8) of the address's destination in the book; a null text when the text is no
// address or the book has no entry for it. Takes cs_wallet.
QString AddressBookLabel(const CWallet& wallet, const std::string& address);

#endif // ZORVANE_QT_ADDRESS_BOOK_LABEL_H
