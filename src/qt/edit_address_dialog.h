// EditAddressDialog: the modal dialog of a label and an address through which the user draws a
// new receiving address (label only), adds a sending address, or changes an address-book entry
// (its label, and for a sending entry its address). It writes through the address table model:
// addRow for the new-address modes, the model's setData through a data-widget mapper for the
// edit modes. A refused save tells the user why and leaves the dialog open. GUI thread only.
#ifndef ZORVANE_QT_EDIT_ADDRESS_DIALOG_H
#define ZORVANE_QT_EDIT_ADDRESS_DIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

class AddressTableModel;
class QDataWidgetMapper;

namespace Ui {
class EditAddressDialog;
}

class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        NewReceivingAddress,
        NewSendingAddress,
        EditReceivingAddress,
        EditSendingAddress,
    };

    explicit EditAddressDialog(Mode mode, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    // Not owned; must outlive the dialog. A null model leaves the fields unbound.
    void setModel(AddressTableModel* model);
    // Shows the model's row in the two fields (the edit modes).
    void loadRow(int row);
    // Presets the address (a new sending address whose address is known).
    void setAddress(const QString& address);
    // The address added or edited; read after the dialog was accepted.
    QString getAddress() const { return address; }

public Q_SLOTS:
    // Closes as accepted only when the save succeeded; otherwise shows why and stays open.
    void accept() override;

private:
    // Writes the fields through the model; false when nothing usable was saved.
    bool saveCurrentRow();
    // The box for the model's edit status after a failed save; none for OK and NoChanges.
    void showEditStatus();

    std::unique_ptr<Ui::EditAddressDialog> ui;
    QDataWidgetMapper* mapper;
    Mode mode;
    AddressTableModel* model;
    QString address;
};

#endif // ZORVANE_QT_EDIT_ADDRESS_DIALOG_H
