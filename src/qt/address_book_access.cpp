#include "qt/address_book_access.h"

#include "qt/address_book_label.h"
#include "qt/wallet_model.h"

#if __has_include("qt/address_table_model.h")
#include "qt/address_table_model.h"
#define ZORVANE_QT_HAVE_ADDRESS_TABLE 1
#endif
#if __has_include("qt/address_book_page.h")
#include "qt/address_book_page.h"
#define ZORVANE_QT_HAVE_ADDRESS_BOOK_PAGE 1
#endif

namespace GUIUtil {

QString addressBookLabel(const WalletModel* model, const QString& address)
{
    if (!model) return QString();
#ifdef ZORVANE_QT_HAVE_ADDRESS_TABLE
    if (AddressTableModel* table = model->getAddressTableModel()) return table->labelForAddress(address);
#endif
    return AddressBookLabel(*model->getWallet(), address.toStdString());
}

QString chooseSendingAddress(const PlatformStyle* platformStyle, WalletModel* model, QWidget* parent)
{
#if defined(ZORVANE_QT_HAVE_ADDRESS_TABLE) && defined(ZORVANE_QT_HAVE_ADDRESS_BOOK_PAGE)
    if (!model || !model->getAddressTableModel()) return QString();
    AddressBookPage dlg(platformStyle, AddressBookPage::ForSelection, AddressBookPage::SendingTab, parent);
    dlg.setModel(model->getAddressTableModel());
    if (dlg.exec()) return dlg.getReturnValue();
#else
    (void)platformStyle;
    (void)model;
    (void)parent;
#endif
    return QString();
}

} // namespace GUIUtil
