// SendCoinsDialog: the send page of a wallet. It validates its recipient entries, applies the
// CloakPay and SwiftLock choices to the first recipient, asks for a full unlock of a locked
// wallet, has the wallet model prepare the transaction, asks the user with a rich-text question
// and commits on Yes; every outcome becomes a `message`. It also carries the coin control panel
// (over the program's one coin control) and the fee section, which writes the wallet's
// process-wide fee settings from the moment the page has its wallet model. Payment requests
// arriving while a send is under way are dropped. The models and the platform style are not
// owned. GUI thread only; the page takes no locks of its own.
#ifndef ZORVANE_QT_SEND_COINS_DIALOG_H
#define ZORVANE_QT_SEND_COINS_DIALOG_H

#include "qt/wallet_model.h"

#include <QDialog>
#include <QString>

#include <memory>

class ClientModel;
class PlatformStyle;
class SendCoinsEntry;
class SendCoinsRecipient;
class Ui_SendCoinsDialog;

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    // Saves the fee section's settings.
    ~SendCoinsDialog() override;

    void setClientModel(ClientModel* clientModel);
    void setModel(WalletModel* model);

    // Fills the only entry while it is clear, else a new one.
    void setAddress(const QString& address);
    // Always true; the recipient is put into the form only while no send is under way.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

public Q_SLOTS:
    // Every entry replaced by one fresh entry; fee section and coin selection stay.
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry();
    void updateTabsAndLabels();
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& anonymizedBalance, const CAmount& watchOnlyBalance,
                    const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance);

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui_SendCoinsDialog> ui;
    ClientModel* clientModel;
    WalletModel* model;
    bool fRecipientsAccepted;
    bool fFeeSectionMinimized;
    const PlatformStyle* platformStyle;

    void insertRecipient(const SendCoinsRecipient& recipient);
    // The entry setAddress and insertRecipient fill.
    SendCoinsEntry* entryToFill();
    QWidget* chainTabOrder(QWidget* prev);
    // However small the window, the recipient area holds one whole entry (the first shown): the
    // coin control and fee sections would squeeze it until the amount is hidden.
    void keepOneEntryInView();
    void confirmAndSend(const QList<SendCoinsRecipient>& recipients, const QString& feeNote,
                        const QString& fundsNote);
    // The wallet model's preparation run on a worker thread; fInterrupted tells that the program
    // quit meanwhile (the status is the preparation's all the same).
    WalletModel::SendCoinsReturn prepareInBackground(WalletModelTransaction& transaction,
                                                     const CCoinControl* coinControl, bool& fInterrupted);
    // The status's message as `message`; nothing when the wallet model showed the failure's reason.
    void reportSendResult(const WalletModel::SendCoinsReturn& sendCoinsReturn, const QString& msgArg = QString());
    // setBalance with the model's seven balances.
    void refreshBalance();
    int displayUnit() const;

    // Fee section (send_fee_section.cpp).
    void loadFeeSettings();
    void saveFeeSettings();
    void wireFeeSection();
    void updateFeeUnit();
    void setFeeSectionMinimized(bool fMinimize);
    void updateFeeSummaryLabel();

private Q_SLOTS:
    void on_sendButton_clicked();
    void on_buttonChooseFee_clicked();
    void on_buttonMinimizeFee_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void updateDisplayUnit();
    void updateSwiftLock();
    void coinControlFeatureChanged(bool checked);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();
    void setMinimumFee();
    void updateFeeSectionControls();
    void updateMinFeeLabel();
    void updateSmartFeeLabel();
    void updateGlobalFeeVariables();
};

#endif // ZORVANE_QT_SEND_COINS_DIALOG_H
