/*
 * Both functions check the wallet model and its table model before using them, so a null at either
 * level ends in a fallback or an empty text.
 */
#include "qt/address_book_access.h"

#include "qt/address_book_label.h"
#include "qt/address_book_page.h"
#include "qt/address_table_model.h"
#include "qt/wallet_model.h"

namespace GUIUtil {

QString addressBookLabel(const WalletModel* model, const QString& address)
{
    if (!model) return QString();
    if (AddressTableModel* table = model->getAddressTableModel()) return table->labelForAddress(address);
    return AddressBookLabel(*model->getWallet(), address.toStdString());
}

QString chooseSendingAddress(const PlatformStyle* platformStyle, WalletModel* model, QWidget* parent)
{
    if (!model || !model->getAddressTableModel()) return QString();
    AddressBookPage dlg(platformStyle, AddressBookPage::ForSelection, AddressBookPage::SendingTab, parent);
    dlg.setModel(model->getAddressTableModel());
    // The page lives on the stack and hands out a reference, so the text is copied into the result
    // before the page goes.
    if (dlg.exec()) return dlg.getReturnValue();
    return QString();
}

} // namespace GUIUtil
