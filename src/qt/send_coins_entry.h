// SendCoinsEntry: one recipient row of the send page. It shows the normal payment page (address,
// label, amount, subtract-fee box, URI message) or, once given a payment request, one of the two
// read-only request pages for good. validate() marks the invalid fields and never shows a
// message; getValue() returns a stored payment request unchanged. The model and the platform
// style are not owned; the model may stay null. GUI thread.
#ifndef ZORVANE_QT_SEND_COINS_ENTRY_H
#define ZORVANE_QT_SEND_COINS_ENTRY_H

#include "qt/send_coins_recipient.h"

#include <QStackedWidget>

#include <memory>

class PlatformStyle;
class Ui_SendCoinsEntry;
class WalletModel;

class SendCoinsEntry : public QStackedWidget
{
    Q_OBJECT

public:
    explicit SendCoinsEntry(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    // Null allowed; follows the options model's unit; clears the entry.
    void setModel(WalletModel* model);
    // False without a model (nothing marked); true for a payment request without checks;
    // otherwise marks a rejected address, an invalid or non-positive amount and, when both pass,
    // a dust amount.
    bool validate();
    SendCoinsRecipient getValue();
    // A payment request switches to its page; a normal value fills the normal page.
    void setValue(const SendCoinsRecipient& value);
    // The address into payTo (which looks its label up), then the focus to the amount.
    void setAddress(const QString& address);
    // All three pay-to texts are empty.
    bool isClear();
    void setFocus();
    // Tab order from prev through the normal page; returns the delete button, the chain's end.
    QWidget* setupTabChain(QWidget* prev);

public Q_SLOTS:
    // Empties every page's widgets; the stored recipient and the page shown stay.
    void clear();

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);
    void payAmountChanged();
    void subtractFeeFromAmountChanged();

private Q_SLOTS:
    void deleteClicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();
    void updateDisplayUnit();

private:
    SendCoinsRecipient recipient;
    std::unique_ptr<Ui_SendCoinsEntry> ui;
    WalletModel* model;
    const PlatformStyle* platformStyle;

    // The book's label of the address into the label field; false when there is none.
    bool updateLabel(const QString& address);
};

#endif // ZORVANE_QT_SEND_COINS_ENTRY_H
