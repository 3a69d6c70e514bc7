// AddressBookPage: the dialog that lists the book's sending or its receiving addresses, one kind
// per page, over the address table model. As a chooser (ForSelection) it is run modally and
// hands back the address of the selected row; as an editor (ForEditing) it is a window of its
// own that also exports its list. Both create addresses, edit labels and sending addresses, copy,
// and delete sending addresses; nothing on the receiving tab deletes. GUI thread only.
#ifndef ZORVANE_QT_ADDRESS_BOOK_PAGE_H
#define ZORVANE_QT_ADDRESS_BOOK_PAGE_H

#include <QDialog>
#include <QModelIndex>
#include <QString>

#include <memory>

class AddressTableModel;
class PlatformStyle;
class QAction;
class QMenu;
class QSortFilterProxyModel;

namespace Ui {
class AddressBookPage;
}

class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum Tab {
        SendingTab = 0,
        ReceivingTab = 1,
    };

    enum Mode {
        ForSelection, // open the page to pick an address
        ForEditing,   // open the page to change the book
    };

    AddressBookPage(const PlatformStyle* platformStyle, Mode mode, Tab tab, QWidget* parent = nullptr);
    ~AddressBookPage() override;

    // Not owned; must outlive the page. Null is stored and nothing else happens.
    void setModel(AddressTableModel* model);
    // The address chosen when the page closed accepted.
    const QString& getReturnValue() const { return returnValue; }

public Q_SLOTS:
    // Takes the selected address; closes rejected when there is none, whatever retval was.
    void done(int retval) override;

private:
    std::unique_ptr<Ui::AddressBookPage> ui;
    AddressTableModel* model;
    Mode mode;
    Tab tab;
    QString returnValue;
    QSortFilterProxyModel* proxyModel;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;

private Q_SLOTS:
    void on_newAddress_clicked();
    void on_copyAddress_clicked();
    void onCopyLabelAction();
    void onEditAction();
    void on_deleteAddress_clicked();
    // Writes the rows of this tab, in the order shown, to a CSV file the user names.
    void on_exportButton_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    // Selects the row of an address created through this page when the model inserts it.
    void selectNewAddress(const QModelIndex& parent, int begin, int /*end*/);
};

#endif // ZORVANE_QT_ADDRESS_BOOK_PAGE_H
