// What the send and coin pages need of the wallet's address book: the label of an address and a
// modal chooser of a sending address. Both go through the wallet model's address table model; a
// wallet model without one (the table model is wired into it separately) answers labels from the
// wallet's own book, under cs_wallet, and offers no chooser. GUI thread.
#ifndef ZORVANE_QT_ADDRESS_BOOK_ACCESS_H
#define ZORVANE_QT_ADDRESS_BOOK_ACCESS_H

#include <QString>

class PlatformStyle;
class QWidget;
class WalletModel;

namespace GUIUtil {

// The book's label of the address; empty for a null model, an address not in the book, or text
// that is no address.
QString addressBookLabel(const WalletModel* model, const QString& address);

// Opens the address book modally on its sending tab, for choosing; the chosen address, or an
// empty text when cancelled or when there is no book to choose from.
QString chooseSendingAddress(const PlatformStyle* platformStyle, WalletModel* model, QWidget* parent);

} // namespace GUIUtil

#endif // ZORVANE_QT_ADDRESS_BOOK_ACCESS_H
