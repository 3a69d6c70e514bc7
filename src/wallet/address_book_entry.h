// One destination of the wallet's address book: its label (which is also its account name), what
// it is for, and named text values attached to it.
#ifndef ZORVANE_WALLET_ADDRESS_BOOK_ENTRY_H
#define ZORVANE_WALLET_ADDRESS_BOOK_ENTRY_H

#include <map>
#include <string>

class CAddressBookEntry
{
public:
    std::string strLabel;
    // "receive" (own addresses, imports), "send" (a multisignature address the user added), or
    // "unknown" until one is set.
    std::string strPurpose = "unknown";
    std::map<std::string, std::string> mapDestData;
};

#endif // ZORVANE_WALLET_ADDRESS_BOOK_ENTRY_H
