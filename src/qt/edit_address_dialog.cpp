/*
 * Drives the label and address fields from one mode, fixed at construction, that picks the title,
 * whether the address can be typed and how a save is made. New entries go to the model's addRow;
 * edits go through a data-widget mapper that writes only when told to. accept() closes the dialog
 * only when saveCurrentRow() returns true, and otherwise showEditStatus() turns the model's edit
 * status into a box. setModel() has to come before loadRow(), since the mapper has no rows to
 * point at until it has a model.
 */
#include "qt/edit_address_dialog.h"

#include "ui_editaddressdialog.h"

#include "qt/address_table_model.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include <QDataWidgetMapper>
#include <QMessageBox>

namespace {

QString TitleOfMode(EditAddressDialog::Mode mode)
{
    switch (mode) {
    case EditAddressDialog::NewReceivingAddress:
        return EditAddressDialog::tr("New receiving address");
    case EditAddressDialog::NewSendingAddress:
        return EditAddressDialog::tr("New sending address");
    case EditAddressDialog::EditReceivingAddress:
        return EditAddressDialog::tr("Edit receiving address");
    case EditAddressDialog::EditSendingAddress:
        return EditAddressDialog::tr("Edit sending address");
    }
    // Reached only by a value outside the enum. With no default label, a compiler that checks enum
    // switches can report a new mode that has no title.
    return QString();
}

bool IsReceivingMode(EditAddressDialog::Mode mode)
{
    return mode == EditAddressDialog::NewReceivingAddress || mode == EditAddressDialog::EditReceivingAddress;
}

// The entered address goes into the text as typed: plain text, never read as markup.
void ShowRefusal(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, parent->windowTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::EditAddressDialog>()), mapper(nullptr), mode(modeIn),
      model(nullptr)
{
    ui->setupUi(this);
    GUIUtil::setupAddressWidget(ui->addressEdit, this);

    setWindowTitle(TitleOfMode(mode));
    // A disabled field still shows what the mapper loads into it, so a receiving entry's address
    // is visible but cannot be changed.
    if (IsReceivingMode(mode)) ui->addressEdit->setEnabled(false);

    mapper = new QDataWidgetMapper(this);
    // With automatic submission a field would be written to the model as soon as it lost the
    // focus, and cancelling the dialog could not take that back.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() = default;

void EditAddressDialog::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    if (!model) return;
    // QDataWidgetMapper::setModel() clears the existing mappings, so both addMapping() calls have
    // to follow it.
    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::Label);
    mapper->addMapping(ui->addressEdit, AddressTableModel::Address);
}

void EditAddressDialog::loadRow(int row) { mapper->setCurrentIndex(row); }

void EditAddressDialog::setAddress(const QString& addressIn)
{
    address = addressIn;
    ui->addressEdit->setText(addressIn);
}

bool EditAddressDialog::saveCurrentRow()
{
    if (!model) return false;

    switch (mode) {
    case NewReceivingAddress:
    case NewSendingAddress:
        // An empty result counts as a refusal: the return at the end then gives false, and
        // accept() goes on to the model's edit status for the reason.
        address = model->addRow(mode == NewSendingAddress ? AddressTableModel::Send : AddressTableModel::Receive,
                                ui->labelEdit->text(), ui->addressEdit->text());
        break;
    case EditReceivingAddress:
    case EditSendingAddress:
        // The mapper reports success for any loaded row, whatever the model answered; a refused
        // address must not close the dialog as though it had changed. A label written before
        // the refusal stays written.
        if (!mapper->submit()) break;
        if (model->getEditStatus() == AddressTableModel::InvalidAddress ||
            model->getEditStatus() == AddressTableModel::DuplicateAddress) {
            return false;
        }
        address = ui->addressEdit->text();
        break;
    }
    return !address.isEmpty();
}

void EditAddressDialog::accept()
{
    // showEditStatus() uses the model unchecked, so without one accept() stops here and the dialog
    // stays open.
    if (!model) return;
    if (saveCurrentRow()) {
        QDialog::accept();
        return;
    }
    showEditStatus();
}

void EditAddressDialog::showEditStatus()
{
    switch (model->getEditStatus()) {
    // No box for these two, even though the dialog stays open after the failed save.
    case AddressTableModel::OK:
    case AddressTableModel::NoChanges:
        break;
    case AddressTableModel::InvalidAddress:
        ShowRefusal(this, QMessageBox::Warning,
                    tr("The entered address \"%1\" is not a valid Zorvane address.").arg(ui->addressEdit->text()));
        break;
    case AddressTableModel::DuplicateAddress:
        ShowRefusal(this, QMessageBox::Warning,
                    tr("The entered address \"%1\" is already in the address book.").arg(ui->addressEdit->text()));
        break;
    case AddressTableModel::WalletUnlockFailure:
        ShowRefusal(this, QMessageBox::Critical, tr("Could not unlock wallet."));
        break;
    case AddressTableModel::KeyGenerationFailure:
        ShowRefusal(this, QMessageBox::Critical, tr("New key generation failed."));
        break;
    case AddressTableModel::WalletWriteFailure:
        ShowRefusal(this, QMessageBox::Critical, WalletModel::writeFailureText(WalletModel::ChangesNotWritten));
        break;
    case AddressTableModel::WalletWriteUncertain:
        ShowRefusal(this, QMessageBox::Critical, WalletModel::writeFailureText(WalletModel::ChangesMayBeWritten));
        break;
    }
}
