/*
 * Parses the text outside the lock, then finds the entry under cs_wallet and copies its label
 * before the lock ends.
 */
#include "qt/address_book_label.h"

#include "textforms/base58_address.h"
#include "wallet/wallet.h"

QString AddressBookLabel(const CWallet& wallet, const std::string& address)
{
    const CFerroxAddress parsed(address);
    if (!parsed.IsValid()) return QString();
    LOCK(wallet.cs_wallet);
    const auto it = wallet.mapAddressBook.find(parsed.Get());
    if (it == wallet.mapAddressBook.end()) return QString();
    return QString::fromStdString(it->second.strLabel);
}
