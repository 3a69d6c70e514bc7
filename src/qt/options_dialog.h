// OptionsDialog: the modal window that edits the options model. Every control is bound to one
// row of the model; nothing reaches the model until OK, which writes every control back in the
// order they are registered. It checks the proxy entries while they are typed (OK stays off
// while they are not acceptable), tells when a change needs a restart, lists the node options
// that override settings, and offers a reset of all settings that ends the program. GUI thread.
#ifndef ZORVANE_QT_OPTIONS_DIALOG_H
#define ZORVANE_QT_OPTIONS_DIALOG_H

#include <QDialog>

class OptionsModel;
class QDataWidgetMapper;
class QSpinBox;

namespace Ui {
class OptionsDialog;
}

// Shown while a restart is pending and after a change that needs one (the short form clears after
// this long).
inline constexpr int RESTART_WARNING_MSECS = 10000;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    // Without a wallet the wallet tab is not shown; its controls are still written back, with the
    // values the model gave them.
    explicit OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    // Not owned; must outlive the dialog. Loads every control from it.
    void setModel(OptionsModel* model);
    void setMapper();

private Q_SLOTS:
    void setOkButtonState(bool fState);
    void on_resetButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_hideTrayIcon_stateChanged(int fState);

    // Persistent: the pending-restart text; otherwise the short text, cleared after
    // RESTART_WARNING_MSECS.
    void showRestartWarning(bool fPersistent = false);
    void clearStatusLabel();
    void updateProxyValidationState();
    // Ticks the reach boxes of the networks whose active proxy is the one in the fields.
    void updateDefaultProxyNets();

private:
    Ui::OptionsDialog* ui;
    OptionsModel* model;
    QDataWidgetMapper* mapper;

    // A stored value above a box's maximum (other windows may store more) raises that maximum,
    // so that OK writes the value back unchanged.
    void admitStoredValue(QSpinBox* box, int row);
};

#endif // ZORVANE_QT_OPTIONS_DIALOG_H
