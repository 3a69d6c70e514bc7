/*
 * Carries one payment between the widgets of a recipient row and the stored recipient. Typed edits
 * live in the widgets alone until getValue() copies them into the recipient; setValue() goes the
 * other way and picks the page to show. A stored payment request takes validate() and getValue()
 * past the fields, since its pages are read-only. A change of the pay-to text, typed or set in
 * code, runs the label lookup, so the order in which address and label are written matters. The
 * row does not delete itself but emits removeEntry().
 */
#include "qt/send_coins_entry.h"

#include "qt/address_book_access.h"
#include "qt/amount_field.h"
#include "qt/desktop_helpers.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "ui_sendcoinsentry.h"
#include "qt/text_format.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model.h"
#include "qt/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

SendCoinsEntry::SendCoinsEntry(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QStackedWidget(parent), ui(std::make_unique<Ui_SendCoinsEntry>()), model(nullptr),
      platformStyle(platformStyleIn)
{
    // Also wires the slots named after a widget and its signal, which is why
    // on_pasteButton_clicked() and the like have no connect() below; renaming one side cuts the
    // link without a build error.
    ui->setupUi(this);
    setCurrentWidget(ui->SendCoins);

    if (platformStyle && platformStyle->getUseExtraSpacing()) ui->payToLayout->setSpacing(4);
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));

    const QString theme = GUIUtil::getThemeName();
    ui->addressBookButton->setIcon(QIcon(":/icons/" + theme + "/address-book"));
    ui->pasteButton->setIcon(QIcon(":/icons/" + theme + "/editpaste"));
    for (QToolButton* button : {ui->deleteButton, ui->deleteButton_is, ui->deleteButton_s}) {
        button->setIcon(QIcon(":/icons/" + theme + "/remove"));
    }

    GUIUtil::setupAddressWidget(ui->payTo, this);
    ui->payTo_is->setFont(GUIUtil::fixedPitchFont());

    connect(ui->payAmount, &FerroxAmountField::valueChanged, this, &SendCoinsEntry::payAmountChanged);
    connect(ui->checkboxSubtractFeeFromAmount, &QCheckBox::toggled, this,
            &SendCoinsEntry::subtractFeeFromAmountChanged);
    for (QToolButton* button : {ui->deleteButton, ui->deleteButton_is, ui->deleteButton_s}) {
        connect(button, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    }
    // The page holds several entries: Alt+P pastes into the one that has the focus alone. The
    // address book has no key of its own, as Alt+A is the page's "Clear &All".
    auto* paste = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_P), ui->SendCoins, nullptr, nullptr,
                                Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, ui->pasteButton, &QToolButton::click);
}

SendCoinsEntry::~SendCoinsEntry() = default;

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (!model) return;
    const QString address = GUIUtil::chooseSendingAddress(platformStyle, model, this);
    if (address.isEmpty()) return;
    ui->payTo->setText(address);
    ui->payAmount->setFocus(Qt::OtherFocusReason);
}

void SendCoinsEntry::on_payTo_textChanged(const QString& address) { updateLabel(address); }

void SendCoinsEntry::setModel(WalletModel* modelIn)
{
    // The pointer is stored before clear() runs, because clear() ends in updateDisplayUnit(),
    // which reads the unit through it.
    model = modelIn;
    if (model && model->getOptionsModel()) {
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
                &SendCoinsEntry::updateDisplayUnit);
    }
    clear();
}

void SendCoinsEntry::clear()
{
    // The address goes first: emptying it runs the label lookup, which could write into the label
    // field, and the next line then wipes whatever it wrote.
    ui->payTo->clear();
    ui->addAsLabel->clear();
    ui->payAmount->clear();
    ui->checkboxSubtractFeeFromAmount->setCheckState(Qt::Unchecked);
    ui->messageTextLabel->clear();
    ui->messageTextLabel->hide();
    ui->messageLabel->hide();
    ui->payTo_is->clear();
    ui->memoTextLabel_is->clear();
    ui->payAmount_is->clear();
    ui->payTo_s->clear();
    ui->memoTextLabel_s->clear();
    ui->payAmount_s->clear();
    updateDisplayUnit();
}

void SendCoinsEntry::deleteClicked() { Q_EMIT removeEntry(this); }

bool SendCoinsEntry::validate()
{
    if (!model) return false;
    // The payment server checked the request's outputs when it took the request in.
    if (recipient.paymentRequest.IsInitialized()) return true;

    // Failures are collected instead of returned at once, so one pass marks address and amount
    // together: with a bad address and an amount of 0, both turn invalid and the dust test is
    // skipped.
    bool retval = true;
    if (!model->validateAddress(ui->payTo->text())) {
        ui->payTo->setValid(false);
        retval = false;
    }
    if (!ui->payAmount->validate()) retval = false;
    if (ui->payAmount->value(nullptr) <= 0) {
        ui->payAmount->setValid(false);
        retval = false;
    }
    // Dust is judged against the address's own script, so only once the address is good.
    if (retval && GUIUtil::isDust(ui->payTo->text(), ui->payAmount->value())) {
        ui->payAmount->setValid(false);
        retval = false;
    }
    return retval;
}

SendCoinsRecipient SendCoinsEntry::getValue()
{
    if (recipient.paymentRequest.IsInitialized()) return recipient;

    // Just these five members are refreshed; others, such as inputType and fUseSwiftLock, keep
    // what the last setValue() stored or their defaults. Nothing is checked here, so a caller that
    // needs a good address and amount runs validate() first.
    recipient.address = ui->payTo->text();
    recipient.label = ui->addAsLabel->text();
    recipient.amount = ui->payAmount->value();
    recipient.message = ui->messageTextLabel->text();
    recipient.fSubtractFeeFromAmount = ui->checkboxSubtractFeeFromAmount->checkState() == Qt::Checked;
    return recipient;
}

QWidget* SendCoinsEntry::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addAsLabel);
    // The amount field chains its own inner widgets and returns the one from which the row's chain
    // goes on.
    QWidget* w = ui->payAmount->setupTabChain(ui->addAsLabel);
    QWidget::setTabOrder(w, ui->checkboxSubtractFeeFromAmount);
    QWidget::setTabOrder(ui->checkboxSubtractFeeFromAmount, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    return ui->deleteButton;
}

void SendCoinsEntry::setValue(const SendCoinsRecipient& value)
{
    // Stored before the pages are filled, as validate() and getValue() look at this copy to tell a
    // payment request from a normal payment.
    recipient = value;

    if (recipient.paymentRequest.IsInitialized()) {
        if (recipient.authenticatedMerchant.isEmpty()) {
            ui->payTo_is->setText(recipient.address);
            ui->memoTextLabel_is->setText(recipient.message);
            ui->payAmount_is->setValue(recipient.amount);
            ui->payAmount_is->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_UnauthenticatedPaymentRequest);
        } else {
            ui->payTo_s->setText(recipient.authenticatedMerchant);
            ui->memoTextLabel_s->setText(recipient.message);
            ui->payAmount_s->setValue(recipient.amount);
            ui->payAmount_s->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_AuthenticatedPaymentRequest);
        }
        return;
    }

    ui->messageTextLabel->setText(recipient.message);
    ui->messageTextLabel->setVisible(!recipient.message.isEmpty());
    ui->messageLabel->setVisible(!recipient.message.isEmpty());

    // updateLabel() leaves the field alone when the book has no entry, so without this the
    // previous payment's label would stay beside the new address.
    ui->addAsLabel->clear();
    // Setting the address looks its label up; a label of the value wins over the book's.
    ui->payTo->setText(recipient.address);
    if (!recipient.label.isEmpty()) ui->addAsLabel->setText(recipient.label);
    ui->payAmount->setValue(recipient.amount);
}

void SendCoinsEntry::setAddress(const QString& address)
{
    ui->payTo->setText(address);
    ui->payAmount->setFocus(Qt::OtherFocusReason);
}

bool SendCoinsEntry::isClear()
{
    // Amount, label and message do not count: a row with an amount of 5 and no address is still
    // clear.
    return ui->payTo->text().isEmpty() && ui->payTo_is->text().isEmpty() && ui->payTo_s->text().isEmpty();
}

void SendCoinsEntry::setFocus() { ui->payTo->setFocus(Qt::OtherFocusReason); }

void SendCoinsEntry::updateDisplayUnit()
{
    // Without a model the amount fields keep the unit they have. With one, all three are set, not
    // just the visible one, because setValue() can switch pages later.
    if (!model || !model->getOptionsModel()) return;
    const int unit = model->getOptionsModel()->getDisplayUnit();
    ui->payAmount->setDisplayUnit(unit);
    ui->payAmount_is->setDisplayUnit(unit);
    ui->payAmount_s->setDisplayUnit(unit);
}

bool SendCoinsEntry::updateLabel(const QString& address)
{
    if (!model) return false;
    const QString associatedLabel = GUIUtil::addressBookLabel(model, address);
    // An address the book does not know leaves a label the user typed untouched, while a known one
    // overwrites it.
    if (associatedLabel.isEmpty()) return false;
    ui->addAsLabel->setText(associatedLabel);
    return true;
}
