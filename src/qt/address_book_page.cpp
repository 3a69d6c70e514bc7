/*
 * Shows one kind of address book entry through a sorting and filtering proxy laid over the address
 * table model. The constructor fits buttons, texts and context menu to the mode and tab; setModel
 * has to follow, since it creates the proxy that the view, the export and the row mapping use.
 * View rows are proxy rows, so a row meant for the source model must be mapped first. A new
 * address travels from the edit dialog through newAddressToSelect to selectNewAddress, and a
 * chosen one leaves through done in returnValue.
 */
#include "qt/address_book_page.h"

#include "ui_addressbookpage.h"

#include "qt/address_table_model.h"
#include "qt/csv_model_writer.h"
#include "qt/desktop_helpers.h"
#include "qt/edit_address_dialog.h"
#include "qt/platform_style.h"
#include "qt/widget_helpers.h"

#include <QCursor>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>

namespace {

QString WindowTitle(AddressBookPage::Mode mode, AddressBookPage::Tab tab)
{
    if (mode == AddressBookPage::ForSelection) {
        return tab == AddressBookPage::SendingTab ? AddressBookPage::tr("Choose the address to send coins to")
                                                  : AddressBookPage::tr("Choose the address to receive coins with");
    }
    return tab == AddressBookPage::SendingTab ? AddressBookPage::tr("Sending addresses")
                                              : AddressBookPage::tr("Receiving addresses");
}

} // namespace

AddressBookPage::AddressBookPage(const PlatformStyle* platformStyle, Mode modeIn, Tab tabIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddressBookPage>()), model(nullptr), mode(modeIn), tab(tabIn),
      proxyModel(nullptr)
{
    const QString theme = GUIUtil::getThemeName();
    // Besides creating the widgets, setupUi connects slots named after an object and its signal,
    // such as on_newAddress_clicked. A manual connect from those buttons to the same slots would
    // run them twice per click.
    ui->setupUi(this);

    // A null platformStyle counts as one without button images, and the buttons below then get
    // empty icons.
    const bool images = platformStyle && platformStyle->getImagesOnButtons();
    // With a theme named "x", path("add") gives ":/icons/x/add".
    const auto path = [&](const char* name) {
        return QStringLiteral(":/icons/") + theme + QLatin1Char('/') + QLatin1String(name);
    };
    const auto icon = [&](const char* name) { return images ? QIcon(path(name)) : QIcon(); };
    ui->newAddress->setIcon(icon("add"));
    ui->copyAddress->setIcon(icon("editcopy"));
    ui->deleteAddress->setIcon(icon("remove"));
    // A one-colour icon: white on the theme's blue button, as on the history page.
    ui->exportButton->setIcon(images ? PushButtonIcon(path("export")) : QIcon());

    setWindowTitle(WindowTitle(mode, tab));
    if (mode == ForSelection) {
        connect(ui->tableView, &QTableView::doubleClicked, this, &QDialog::accept);
        // By default a double click starts an edit in the cell, but in a chooser it has to mean
        // picking the row.
        ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
        ui->tableView->setFocus();
        ui->closeButton->setText(tr("C&hoose"));
        ui->exportButton->hide();
    }
    if (tab == SendingTab) {
        ui->labelExplanation->setText(tr("These are your Zorvane addresses for sending payments. Always check the "
                                         "amount and the receiving address before sending coins."));
        ui->deleteAddress->setVisible(true);
    } else {
        ui->labelExplanation->setText(tr("These are your Zorvane addresses for receiving payments. It is "
                                         "recommended to use a new receiving address for each transaction."));
        ui->deleteAddress->setVisible(false);
    }

    auto* copyAddressAction = new QAction(tr("&Copy Address"), this);
    auto* copyLabelAction = new QAction(tr("Copy &Label"), this);
    auto* editAction = new QAction(tr("&Edit"), this);
    // Created on both tabs because selectionChanged uses deleteAction whatever the tab; only the
    // sending tab puts it in the menu.
    deleteAction = new QAction(ui->deleteAddress->text(), this);

    contextMenu = new QMenu(this);
    contextMenu->addAction(copyAddressAction);
    contextMenu->addAction(copyLabelAction);
    contextMenu->addAction(editAction);
    if (tab == SendingTab) contextMenu->addAction(deleteAction);
    contextMenu->addSeparator();

    connect(copyAddressAction, &QAction::triggered, this, &AddressBookPage::on_copyAddress_clicked);
    connect(copyLabelAction, &QAction::triggered, this, &AddressBookPage::onCopyLabelAction);
    connect(editAction, &QAction::triggered, this, &AddressBookPage::onEditAction);
    connect(deleteAction, &QAction::triggered, this, &AddressBookPage::on_deleteAddress_clicked);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &AddressBookPage::contextualMenu);
    // The button accepts in both modes; done turns that into a rejection when no address was
    // taken.
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

AddressBookPage::~AddressBookPage() = default;

// Meant for one call per page: each call with a model creates another proxy and connects to the
// source model again.
void AddressBookPage::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;

    proxyModel = new QSortFilterProxyModel(this);
    proxyModel->setSourceModel(model);
    // Rows are sorted and filtered again as the source changes, so an edited label moves to its
    // place without a new sort call.
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // The model answers TypeRole alike for each column, so the proxy's default filter column 0
    // will do.
    proxyModel->setFilterRole(AddressTableModel::TypeRole);
    // Hidden entries have no type text, so they match neither filter.
    proxyModel->setFilterFixedString(tab == SendingTab ? AddressTableModel::Send : AddressTableModel::Receive);

    ui->tableView->setModel(proxyModel);
    ui->tableView->sortByColumn(0, Qt::AscendingOrder);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Label, QHeaderView::Stretch);
    ui->tableView->horizontalHeader()->setSectionResizeMode(AddressTableModel::Address, QHeaderView::ResizeToContents);

    // The view gets its selection model for the proxy in the setModel call above, so this
    // connection cannot come earlier.
    connect(ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddressBookPage::selectionChanged);
    // The source model's signal: the proxy may filter the new row out.
    connect(model, &QAbstractItemModel::rowsInserted, this, &AddressBookPage::selectNewAddress);
    // Rows coming in do not make the header measure its contents again: a first address would
    // stay cut at the header's width until some later edit.
    connect(proxyModel, &QAbstractItemModel::rowsInserted, this,
            [this] { ui->tableView->resizeColumnToContents(AddressTableModel::Address); });

    // Nothing is selected yet, so this first call disables the copy and delete buttons.
    selectionChanged();
}

void AddressBookPage::on_copyAddress_clicked() { GUIUtil::copyEntryData(ui->tableView, AddressTableModel::Address); }

void AddressBookPage::onCopyLabelAction() { GUIUtil::copyEntryData(ui->tableView, AddressTableModel::Label); }

void AddressBookPage::onEditAction()
{
    if (!model || !ui->tableView->selectionModel()) return;
    const QModelIndexList indexes = ui->tableView->selectionModel()->selectedRows();
    if (indexes.isEmpty()) return;

    EditAddressDialog dlg(tab == SendingTab ? EditAddressDialog::EditSendingAddress
                                            : EditAddressDialog::EditReceivingAddress,
                          this);
    dlg.setModel(model);
    // The dialog edits the source model, so the view's row goes back through the proxy: row 0 on
    // the screen may be row 3 of the table once the list is sorted and filtered.
    dlg.loadRow(proxyModel->mapToSource(indexes.at(0)).row());
    dlg.exec();
}

void AddressBookPage::on_newAddress_clicked()
{
    if (!model) return;

    EditAddressDialog dlg(tab == SendingTab ? EditAddressDialog::NewSendingAddress
                                            : EditAddressDialog::NewReceivingAddress,
                          this);
    dlg.setModel(model);
    // selectNewAddress compares against this text, so it can only recognise a row whose insertion
    // is signalled after this assignment.
    if (dlg.exec()) newAddressToSelect = dlg.getAddress();
}

void AddressBookPage::on_deleteAddress_clicked()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;
    const QModelIndexList indexes = table->selectionModel()->selectedRows();
    // The row number belongs to the proxy and goes to the proxy's own removeRow, which maps it and
    // calls AddressTableModel::removeRows. Mapping it here as well would delete the wrong entry.
    if (!indexes.isEmpty()) table->model()->removeRow(indexes.at(0).row());
}

void AddressBookPage::selectionChanged()
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel()) return;

    if (table->selectionModel()->hasSelection()) {
        // On the receiving tab delete stays hidden and disabled even with a row selected, while
        // copying works on both tabs.
        const bool sending = tab == SendingTab;
        ui->deleteAddress->setEnabled(sending);
        ui->deleteAddress->setVisible(sending);
        deleteAction->setEnabled(sending);
        ui->copyAddress->setEnabled(true);
    } else {
        ui->deleteAddress->setEnabled(false);
        ui->copyAddress->setEnabled(false);
    }
}

// QDialog's accept and reject both end here, so returnValue is filled from the selection even on a
// cancel. Callers have to look at the result code before they use the address.
void AddressBookPage::done(int retval)
{
    QTableView* table = ui->tableView;
    if (!table->selectionModel() || !table->model()) return;

    // One row at most is selectable; the last one seen counts.
    for (const QModelIndex& index : table->selectionModel()->selectedRows(AddressTableModel::Address)) {
        returnValue = table->model()->data(index).toString();
    }
    // An accepted result therefore comes with an address that is not empty, which
    // chooseSendingAddress relies on.
    if (returnValue.isEmpty()) retval = Rejected;
    QDialog::done(retval);
}

void AddressBookPage::on_exportButton_clicked()
{
    const QString proposed = tab == SendingTab ? QStringLiteral("sending_addresses.csv")
                                               : QStringLiteral("receiving_addresses.csv");
    const QString filename = GUIUtil::getSaveFileName(this, tr("Export Address List"), GUIUtil::documentsFile(proposed),
                                                      tr("Comma separated file (*.csv)"), nullptr);
    // An empty name means that the user cancelled the file dialog.
    if (filename.isEmpty()) return;

    CSVModelWriter writer(filename);
    // The proxy: this tab's rows in the order shown.
    writer.setModel(proxyModel);
    // The edit role asks for the stored label, so an entry without one is exported as an empty
    // field and not as "(no label)".
    writer.addColumn(QStringLiteral("Label"), AddressTableModel::Label, Qt::EditRole);
    writer.addColumn(QStringLiteral("Address"), AddressTableModel::Address, Qt::EditRole);

    if (!writer.write()) {
        QMessageBox::critical(this, tr("Exporting Failed"),
                              tr("There was an error trying to save the address list to %1. Please try again.")
                                  .arg(filename));
    }
}

void AddressBookPage::contextualMenu(const QPoint& point)
{
    // The signal gives the point in viewport coordinates, as indexAt expects, while the menu needs
    // a screen position and takes the cursor's. A click below the last row finds no index and
    // opens no menu.
    const QModelIndex index = ui->tableView->indexAt(point);
    if (index.isValid()) contextMenu->exec(QCursor::pos());
}

void AddressBookPage::selectNewAddress(const QModelIndex& parent, int begin, int /*end*/)
{
    // begin is a source row. The proxy connected to the model before this slot did, so it has
    // already taken in the row; an entry of the other kind maps to an invalid index and is passed
    // over. Only the first row of an inserted range is looked at.
    const QModelIndex idx = proxyModel->mapFromSource(model->index(begin, AddressTableModel::Address, parent));
    if (idx.isValid() && (idx.data(Qt::EditRole).toString() == newAddressToSelect)) {
        // Select the row of the new address once, right after its creation.
        ui->tableView->setFocus();
        ui->tableView->selectRow(idx.row());
        newAddressToSelect.clear();
    }
}
