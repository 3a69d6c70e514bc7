#include "qt/receive_coins_dialog.h"
#include "ui_receivecoinsdialog.h"

#include "qt/address_book_page.h"
#include "qt/address_table_model.h"
#include "qt/column_fitter.h"
#include "qt/desktop_helpers.h"
#include "qt/options_model.h"
#include "qt/payment_uri.h"
#include "qt/platform_style.h"
#include "qt/receive_request_dialog.h"
#include "qt/recent_requests_table_model.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include <QAction>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

// columnResizingFixer starts as null because resize events can arrive before setModel creates it.
ReceiveCoinsDialog::ReceiveCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveCoinsDialog), columnResizingFixer(nullptr), model(nullptr),
      contextMenu(new QMenu(this)), platformStyle(platformStyleIn)
{
    // setupUi also connects the slots named on_<object>_<signal> by name, so renaming such a slot
    // or its widget silently breaks the link. The connects below cover the rest.
    ui->setupUi(this);

    // A null style counts as a platform without button images.
    const bool icons = platformStyle && platformStyle->getImagesOnButtons();
    const QString theme = ":/icons/" + GUIUtil::getThemeName();
    ui->clearButton->setIcon(icons ? QIcon(theme + "/remove") : QIcon());
    ui->receiveButton->setIcon(icons ? PushButtonIcon(theme + "/receiving_addresses") : QIcon());
    ui->showRequestButton->setIcon(icons ? PushButtonIcon(theme + "/edit") : QIcon());
    ui->removeRequestButton->setIcon(icons ? QIcon(theme + "/remove") : QIcon());

    QAction* copyURIAction = contextMenu->addAction(tr("Copy URI"));
    QAction* copyLabelAction = contextMenu->addAction(tr("Copy label"));
    QAction* copyMessageAction = contextMenu->addAction(tr("Copy message"));
    QAction* copyAmountAction = contextMenu->addAction(tr("Copy amount"));
    connect(ui->recentRequestsView, &QWidget::customContextMenuRequested, this, &ReceiveCoinsDialog::showMenu);
    connect(copyURIAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyURI);
    connect(copyLabelAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyLabel);
    connect(copyMessageAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyMessage);
    connect(copyAmountAction, &QAction::triggered, this, &ReceiveCoinsDialog::copyAmount);
    connect(ui->clearButton, &QPushButton::clicked, this, &ReceiveCoinsDialog::clear);
}

ReceiveCoinsDialog::~ReceiveCoinsDialog() { delete ui; }

void ReceiveCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // The pointer is stored before this return, so passing null makes the slots' model checks fail
    // from then on.
    if (!model || !model->getOptionsModel()) return;

    RecentRequestsTableModel* requests = model->getRecentRequestsTableModel();
    if (requests) requests->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
    connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this, &ReceiveCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    QTableView* view = ui->recentRequestsView;
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view gets its columns and its selection model from this call, so the column widths and
    // the selectionChanged connection must come after it.
    view->setModel(requests);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Removal passes one start row and a count, which is correct only while the selected rows have
    // no gaps.
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setColumnWidth(RecentRequestsTableModel::Date, DATE_COLUMN_WIDTH);
    GUIUtil::fitDateColumn(view, RecentRequestsTableModel::Date);
    view->setColumnWidth(RecentRequestsTableModel::Label, LABEL_COLUMN_WIDTH);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReceiveCoinsDialog::recentRequestsView_selectionChanged);
    columnResizingFixer =
        new GUIUtil::TableViewLastColumnResizingFixer(view, AMOUNT_MINIMUM_COLUMN_WIDTH, MINIMUM_COLUMN_WIDTH, this);
}

void ReceiveCoinsDialog::clear()
{
    ui->reqAmount->clear();
    ui->reqLabel->setText("");
    ui->reqMessage->setText("");
    ui->reuseAddress->setChecked(false);
    // Sets the amount field to the unit from the options again after it was emptied.
    updateDisplayUnit();
}

// QDialog would hide itself here, for instance on Escape, and leave a hole in the window the page
// is embedded in.
void ReceiveCoinsDialog::reject() { clear(); }

// Like reject, does not call the base class, so the page stays visible.
void ReceiveCoinsDialog::accept() { clear(); }

void ReceiveCoinsDialog::updateDisplayUnit()
{
    if (model && model->getOptionsModel()) ui->reqAmount->setDisplayUnit(model->getOptionsModel()->getDisplayUnit());
}

QString ReceiveCoinsDialog::requestAddress(QString* label)
{
    AddressTableModel* addresses = model->getAddressTableModel();
    if (ui->reuseAddress->isChecked()) {
        AddressBookPage dlg(platformStyle, AddressBookPage::ForSelection, AddressBookPage::ReceivingTab, this);
        dlg.setModel(addresses);
        if (!dlg.exec()) return QString();
        const QString address = dlg.getReturnValue();
        if (label->isEmpty()) *label = addresses->labelForAddress(address);
        return address;
    }
    const QString address = addresses->addRow(AddressTableModel::Receive, *label, "");
    if (address.isEmpty()) {
        // The texts the new-address dialog shows for the same failures.
        QString why = tr("New key generation failed.");
        if (addresses->getEditStatus() == AddressTableModel::WalletUnlockFailure) why = tr("Could not unlock wallet.");
        if (addresses->getEditStatus() == AddressTableModel::WalletWriteFailure) {
            why = WalletModel::writeFailureText(WalletModel::ChangesNotWritten);
        }
        if (addresses->getEditStatus() == AddressTableModel::WalletWriteUncertain) {
            why = WalletModel::writeFailureText(WalletModel::ChangesMayBeWritten);
        }
        QMessageBox::critical(this, tr("New receiving address"), why, QMessageBox::Ok, QMessageBox::Ok);
    }
    return address;
}

void ReceiveCoinsDialog::on_receiveButton_clicked()
{
    // These checks come first because requestAddress, showRequest and the final store use the
    // models without testing them.
    if (!model || !model->getOptionsModel() || !model->getAddressTableModel() || !model->getRecentRequestsTableModel()) {
        return;
    }
    QString label = ui->reqLabel->text();
    const QString address = requestAddress(&label);
    // Cancelled, or no address to request payment to: nothing is stored and the form stays.
    if (address.isEmpty()) return;

    SendCoinsRecipient info;
    info.address = address;
    info.label = label;
    bool valid = false;
    const CAmount amount = ui->reqAmount->value(&valid);
    // An empty or unreadable amount becomes 0, so the request is still made, without stopping the
    // user.
    info.amount = valid ? amount : 0;
    info.message = ui->reqMessage->text();
    info.fUseSwiftLock = ui->checkUseSwiftLock->isChecked();

    showRequest(info);
    // info is a local copy of the form's contents, so clearing the fields here does not alter what
    // is stored below.
    clear();

    model->getRecentRequestsTableModel()->storeNewRequest(info);
}

void ReceiveCoinsDialog::showRequest(const SendCoinsRecipient& info)
{
    ReceiveRequestDialog* dialog = new ReceiveRequestDialog(this);
    // The dialog deletes itself on closing, so no pointer to it is kept. As show does not block,
    // several requests can be open side by side.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(model->getOptionsModel());
    dialog->setRecipient(info);
    dialog->show();
}

void ReceiveCoinsDialog::on_recentRequestsView_doubleClicked(const QModelIndex& index)
{
    if (!model || !model->getRecentRequestsTableModel() || !index.isValid()) return;
    // The view shows the requests model directly, with no proxy between them, so a view row is
    // also the entry's row. Putting a sorting proxy in between would require mapping the index
    // first.
    showRequest(model->getRecentRequestsTableModel()->entryAt(index.row()).recipient);
}

void ReceiveCoinsDialog::recentRequestsView_selectionChanged(const QItemSelection& /*selected*/,
                                                             const QItemSelection& /*deselected*/)
{
    // The signal's arguments describe only what changed, so the whole selection is read again to
    // decide whether the buttons apply.
    const bool enable = !ui->recentRequestsView->selectionModel()->selectedRows().isEmpty();
    ui->showRequestButton->setEnabled(enable);
    ui->removeRequestButton->setEnabled(enable);
}

void ReceiveCoinsDialog::on_showRequestButton_clicked()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    for (const QModelIndex& index : ui->recentRequestsView->selectionModel()->selectedRows()) {
        // Opens one dialog for each selected row, by the same path as a double click.
        on_recentRequestsView_doubleClicked(index);
    }
}

void ReceiveCoinsDialog::on_removeRequestButton_clicked()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) return;
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.empty()) return;
    // The selection is one contiguous run of rows.
    const QModelIndex first = selection.at(0);
    // With rows 2 to 4 selected, this removes 3 rows starting at 2.
    model->getRecentRequestsTableModel()->removeRows(first.row(), selection.length(), first.parent());
}

void ReceiveCoinsDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Runs after the base class has handled the new size; before setModel there is no fixer and
    // nothing to stretch.
    if (columnResizingFixer) columnResizingFixer->stretchColumn(RecentRequestsTableModel::Message);
}

void ReceiveCoinsDialog::keyPressEvent(QKeyEvent* event)
{
    // Return in one of the three form fields submits the request. Elsewhere the key goes to
    // QDialog, as do all other keys.
    if (event->key() == Qt::Key_Return &&
        (ui->reqLabel->hasFocus() || ui->reqAmount->hasFocus() || ui->reqMessage->hasFocus())) {
        event->ignore();
        on_receiveButton_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Gathers the checks the copy actions and the menu share: a valid result also means that the model
// and its requests model exist, so callers use them without testing again. The view has no
// selection model until it has been given a model.
QModelIndex ReceiveCoinsDialog::firstSelectedRow()
{
    if (!model || !model->getRecentRequestsTableModel() || !ui->recentRequestsView->selectionModel()) {
        return QModelIndex();
    }
    const QModelIndexList selection = ui->recentRequestsView->selectionModel()->selectedRows();
    if (selection.empty()) return QModelIndex();
    return selection.at(0);
}

void ReceiveCoinsDialog::copyColumnText(int column)
{
    const QModelIndex first = firstSelectedRow();
    if (!first.isValid()) return;
    // sibling keeps the row and changes the column. Asking for the edit role copies the model's
    // edit value, which can differ from the text displayed in the cell.
    GUIUtil::setClipboard(
        model->getRecentRequestsTableModel()->data(first.sibling(first.row(), column), Qt::EditRole).toString());
}

void ReceiveCoinsDialog::showMenu(const QPoint& /*point*/)
{
    // Without a selected row the copy actions would have nothing to work on, so no menu opens. It
    // appears at the mouse cursor, which is why the signal's point is unused.
    if (!firstSelectedRow().isValid()) return;
    contextMenu->exec(QCursor::pos());
}

void ReceiveCoinsDialog::copyURI()
{
    const QModelIndex first = firstSelectedRow();
    if (!first.isValid()) return;
    // The URI is built from the whole stored recipient rather than read from one cell, so this
    // does not go through copyColumnText.
    const SendCoinsRecipient& info = model->getRecentRequestsTableModel()->entryAt(first.row()).recipient;
    GUIUtil::setClipboard(GUIUtil::formatFerroxURI(info));
}

// The label, message and amount actions differ only in the column they pass on; with several rows
// selected, only the first is copied.
void ReceiveCoinsDialog::copyLabel() { copyColumnText(RecentRequestsTableModel::Label); }

void ReceiveCoinsDialog::copyMessage() { copyColumnText(RecentRequestsTableModel::Message); }

void ReceiveCoinsDialog::copyAmount() { copyColumnText(RecentRequestsTableModel::Amount); }
