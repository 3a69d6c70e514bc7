// The send page: construction, models, entries, balance and the send road. The coin control
// panel lives in send_coins_coin_control.cpp, the fee section in send_fee_section.cpp.
#include "qt/send_coins_dialog.h"

#include "qt/coin_control_dialog.h"
#include "qt/desktop_helpers.h"
#include "qt/ferrox_units.h"
#include "qt/mnemonics.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "ui_sendcoinsdialog.h"
#include "qt/send_coins_entry.h"
#include "qt/send_confirmation.h"
#include "qt/send_confirmation_box.h"
#include "qt/validated_line_edit.h"
#include "qt/wallet_model_transaction.h"
#include "qt/widget_helpers.h"

#include "util/process_settings.h"
#include "wallet/coin_control.h"
#include "wallet/coin_output.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QEventLoop>
#include <QVBoxLayout>

#include <thread>

// Builds the form, the first recipient entry, the signal wiring, the stored send choices and the
// fee settings. The model stays null until setModel, so whatever runs from here, such as addEntry
// and the label update behind it, has to cope with a null model.
SendCoinsDialog::SendCoinsDialog(const PlatformStyle* platformStyleIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_SendCoinsDialog>()), clientModel(nullptr), model(nullptr),
      fRecipientsAccepted(true), fFeeSectionMinimized(true), platformStyle(platformStyleIn)
{
    ui->setupUi(this);

    const QString theme = GUIUtil::getThemeName();
    const bool images = platformStyle && platformStyle->getImagesOnButtons();
    ui->addButton->setIcon(images ? QIcon(":/icons/" + theme + "/add") : QIcon());
    ui->clearButton->setIcon(images ? QIcon(":/icons/" + theme + "/remove") : QIcon());
    ui->sendButton->setIcon(images ? PushButtonIcon(":/icons/" + theme + "/send") : QIcon());

    GUIUtil::setupAddressWidget(ui->lineEditCoinControlChange, this);

    ui->scrollAreaWidgetContents->installEventFilter(this);
    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);

    QSettings settings;
    // The keys are the names under which the CloakPay and SwiftLock choices are stored, although
    // they read differently from the boxes. Renaming them would lose what users have saved. A
    // missing key is written as false.
    if (!settings.contains("bUseNocMix")) settings.setValue("bUseNocMix", false);
    if (!settings.contains("bUseSwiftX")) settings.setValue("bUseSwiftX", false);
    const bool fUseCloakPay = settings.value("bUseNocMix").toBool();
    const bool fUseSwiftLock = settings.value("bUseSwiftX").toBool();
    // In lite mode both choices are forced off in the shared coin control as well as on the page,
    // since the sending code reads the one and the other.
    if (fLiteMode) {
        ui->checkUseCloakPay->setChecked(false);
        ui->checkUseCloakPay->setVisible(false);
        ui->checkUseSwiftLock->setVisible(false);
        CoinControlDialog::coinControl->fUseCloakPay = false;
        CoinControlDialog::coinControl->fUseSwiftLock = false;
    } else {
        ui->checkUseCloakPay->setChecked(fUseCloakPay);
        ui->checkUseSwiftLock->setChecked(fUseSwiftLock);
        CoinControlDialog::coinControl->fUseCloakPay = fUseCloakPay;
        CoinControlDialog::coinControl->fUseSwiftLock = fUseSwiftLock;
    }
    // Connected after the boxes have received their stored values, so that restoring them does not
    // run the slots, which would write settings and refresh labels halfway through construction.
    connect(ui->checkUseCloakPay, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateDisplayUnit);
    connect(ui->checkUseSwiftLock, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateSwiftLock);

    // One row per figure of the coin control panel. QT_TR_NOOP merely marks the text for the
    // translation tools; the tr call in the loop looks it up at run time. The label refers to its
    // action without owning it, so the action gets the dialog as parent.
    const struct {
        const char* text;
        void (SendCoinsDialog::*slot)();
        QLabel* label;
    } clipboardActions[] = {
        {QT_TR_NOOP("Copy quantity"), &SendCoinsDialog::coinControlClipboardQuantity, ui->labelCoinControlQuantity},
        {QT_TR_NOOP("Copy amount"), &SendCoinsDialog::coinControlClipboardAmount, ui->labelCoinControlAmount},
        {QT_TR_NOOP("Copy fee"), &SendCoinsDialog::coinControlClipboardFee, ui->labelCoinControlFee},
        {QT_TR_NOOP("Copy after fee"), &SendCoinsDialog::coinControlClipboardAfterFee, ui->labelCoinControlAfterFee},
        {QT_TR_NOOP("Copy bytes"), &SendCoinsDialog::coinControlClipboardBytes, ui->labelCoinControlBytes},
        {QT_TR_NOOP("Copy dust"), &SendCoinsDialog::coinControlClipboardLowOutput, ui->labelCoinControlLowOutput},
        {QT_TR_NOOP("Copy change"), &SendCoinsDialog::coinControlClipboardChange, ui->labelCoinControlChange},
    };
    for (const auto& entry : clipboardActions) {
        QAction* action = new QAction(tr(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        entry.label->addAction(action);
    }

    // The fee widgets take their saved values here, ahead of setModel, which calls wireFeeSection.
    loadFeeSettings();
}

// Defined here because the unique_ptr needs the complete form class to delete it. The body runs
// while the child widgets still exist, so the fee section can still be read; Qt deletes them
// afterwards in the base destructor.
SendCoinsDialog::~SendCoinsDialog() { saveFeeSettings(); }

// Falls back to QVX while there is no model or no options model, so callers need no check of their
// own.
int SendCoinsDialog::displayUnit() const
{
    return model && model->getOptionsModel() ? model->getOptionsModel()->getDisplayUnit() : FerroxUnits::QVX;
}

void SendCoinsDialog::refreshBalance()
{
    if (!model) return;
    setBalance(model->getBalance(), model->getUnconfirmedBalance(), model->getImmatureBalance(),
               model->getAnonymizedBalance(), model->getWatchOnlyBalance(), model->getWatchUnconfBalance(),
               model->getWatchImmatureBalance());
}

// Also accepts null, which detaches the page from further work: the other methods test the model
// before they use it. Entries and labels are brought up to date before the fee section is wired.
void SendCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (!model || !model->getOptionsModel()) return;

    // The entry made in the constructor got a null model, so it is handed the real one here;
    // entries made later get theirs in addEntry.
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) entry->setModel(model);
    }
    // balanceChanged reports later changes, so the present balance has to be fetched once by hand.
    refreshBalance();
    connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance);
    OptionsModel* options = model->getOptionsModel();
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();

    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);
    ui->frameCoinControl->setVisible(options->getCoinControlFeatures());
    coinControlUpdateLabels();

    wireFeeSection();
}

// Connected through its name by connectSlotsByName in the form's setupUi; renaming the slot or the
// button's object name would cut the connection without a compile error. It gathers the recipients
// and makes sure the wallet is unlocked, then leaves the rest to confirmAndSend.
void SendCoinsDialog::on_sendButton_clicked()
{
    if (!model || !model->getOptionsModel()) return;

    QList<SendCoinsRecipient> recipients;
    bool valid = true;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        if (!entry) continue;
        // Every entry is validated, so that each marks its own invalid fields.
        if (entry->validate()) {
            recipients.append(entry->getValue());
        } else {
            valid = false;
        }
    }
    if (!valid || recipients.isEmpty()) return;

    // Only the first recipient carries the two choices; the wallet model reads them from it.
    const bool fUseCloakPay = ui->checkUseCloakPay->isChecked();
    const bool fUseSwiftLock = ui->checkUseSwiftLock->isChecked();
    recipients[0].inputType = fUseCloakPay ? ONLY_DENOMINATED : ALL_COINS;
    recipients[0].fUseSwiftLock = fUseSwiftLock;
    const SendNotes notes = sendNotes(fUseCloakPay, fUseSwiftLock, displayUnit());

    // From here on insertRecipient refuses payment requests, which can still arrive through the
    // event loops of the unlock request, the preparation and the question. Each way out of the
    // send must set the flag back to true, or later requests would be dropped too; confirmAndSend
    // does so on its own exits.
    fRecipientsAccepted = false;

    const WalletModel::EncryptionStatus encStatus = model->getEncryptionStatus();
    // A wallet unlocked for mixing is treated like a locked one: it asks for a full unlock before
    // sending.
    if (encStatus == WalletModel::Locked || encStatus == WalletModel::UnlockedForMixingOnly) {
        WalletModel::UnlockContext ctx(model->requestUnlock());
        if (!ctx.isValid()) {
            fRecipientsAccepted = true;
            return;
        }
        // The context relocks the wallet only once the send is over.
        confirmAndSend(recipients, notes.feeNote, notes.fundsNote);
        return;
    }
    confirmAndSend(recipients, notes.feeNote, notes.fundsNote);
}

// Prepares, asks and commits, in that order; nothing is sent before the user agrees. The caller
// has checked the model and its options model, which are used here without a test. On a failure or
// a refusal the entries stay filled, so that the user can correct them and try again.
void SendCoinsDialog::confirmAndSend(const QList<SendCoinsRecipient>& recipients, const QString& feeNote,
                                     const QString& fundsNote)
{
    WalletModelTransaction currentTransaction(recipients);
    const bool fCoinControl = model->getOptionsModel()->getCoinControlFeatures();
    bool fInterrupted = false;
    // With the coin control feature off a null pointer is passed, so that a selection the user
    // cannot see does not steer the send.
    const WalletModel::SendCoinsReturn prepareStatus = prepareInBackground(
        currentTransaction, fCoinControl ? CoinControlDialog::coinControl : nullptr, fInterrupted);
    if (fInterrupted) {
        // The program is quitting: no question is asked any more.
        fRecipientsAccepted = true;
        return;
    }
    // Called for a successful preparation as well; sendResultMessage decides whether the status
    // has anything to show. The fee is passed along for messages that mention it.
    reportSendResult(prepareStatus,
                     FerroxUnits::formatWithUnit(displayUnit(), currentTransaction.getTransactionFee()));
    if (prepareStatus.status != WalletModel::OK) {
        fRecipientsAccepted = true;
        return;
    }

    const QString question = sendConfirmationQuestion(currentTransaction, displayUnit(), feeNote, fundsNote);
    if (!SendConfirmationBox::ask(this, tr("Confirm send coins"), question)) {
        fRecipientsAccepted = true;
        return;
    }

    const WalletModel::SendCoinsReturn sendStatus = model->sendCoins(currentTransaction);
    reportSendResult(sendStatus);
    if (sendStatus.status == WalletModel::OK) {
        // accept empties the form and refreshes the labels while the old coins are still selected.
        // The selection is dropped after that, so the labels need the second refresh to show
        // automatic selection again.
        accept();
        CoinControlDialog::coinControl->UnSelectAll();
        coinControlUpdateLabels();
    }
    fRecipientsAccepted = true;
}

WalletModel::SendCoinsReturn SendCoinsDialog::prepareInBackground(WalletModelTransaction& transaction,
                                                                  const CCoinControl* coinControl, bool& fInterrupted)
{
    // The coin selection of a large wallet takes a while: it runs on a worker while the window
    // goes on answering, this page disabled and the cursor busy.
    WalletModel::SendCoinsReturn status;
    QEventLoop loop;
    bool fDone = false;
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The worker writes status and transaction by reference. The GUI thread keeps off both until
    // join has returned, so they need no lock.
    std::thread worker([&] {
        status = model->prepareTransaction(transaction, coinControl);
        // Queued to the thread of the loop object, which is this one. Should the worker finish
        // before exec starts, the event waits and is handled inside the loop; a direct quit at
        // that moment would have no effect and the loop would never end.
        QMetaObject::invokeMethod(&loop, [&loop, &fDone] {
            fDone = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    loop.exec();
    // Must run on an early exit too: the worker uses this function's locals, so they have to
    // outlive it. The wait then lasts until the preparation is done.
    worker.join();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // Left early only when the application quits its loops.
    fInterrupted = !fDone;
    return status;
}

void SendCoinsDialog::reportSendResult(const WalletModel::SendCoinsReturn& sendCoinsReturn, const QString& msgArg)
{
    // The wallet model showed the failure's own reason: one box is enough.
    if (sendCoinsReturn.fReasonShown) return;
    const SendResultMessage msg = sendResultMessage(sendCoinsReturn.status, msgArg, displayUnit());
    if (msg.show) Q_EMIT message(tr("Send Coins"), msg.text, msg.style);
}

void SendCoinsDialog::clear()
{
    // takeAt hands the layout item over, so it is deleted here. The widget goes through
    // deleteLater, because one of its own signals may still be running further up the stack.
    while (ui->entries->count()) {
        QLayoutItem* item = ui->entries->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    addEntry();
    updateTabsAndLabels();
}

// QDialog would close the page on Esc; as part of the main window it must stay, so rejecting just
// resets the form. accept is replaced for the same reason.
void SendCoinsDialog::reject() { clear(); }

void SendCoinsDialog::accept() { clear(); }

// Appends a blank recipient, connects it and scrolls it into view. It is both a slot of the Add
// button and a helper for clear, removeEntry and entryToFill, so the new entry is returned.
SendCoinsEntry* SendCoinsDialog::addEntry()
{
    SendCoinsEntry* entry = new SendCoinsEntry(platformStyle, this);
    entry->setModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(entry, &SendCoinsEntry::subtractFeeFromAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    entry->clear();
    entry->setFocus();
    keepOneEntryInView();
    // The scroll bar's maximum follows the layout. Resizing the contents and letting pending
    // events run brings it up to date; without that the bar would move to the old bottom and leave
    // the new entry out of sight. Other slots may run during processEvents.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    qApp->processEvents();
    if (QScrollBar* bar = ui->scrollArea->verticalScrollBar()) bar->setValue(bar->maximum());

    updateTabsAndLabels();
    return entry;
}

void SendCoinsDialog::keepOneEntryInView()
{
    for (int i = 0; i < ui->entries->count(); ++i) {
        QWidget* entry = ui->entries->itemAt(i)->widget();
        if (!entry || entry->isHidden()) continue;
        const QMargins margins = ui->verticalLayoutContents->contentsMargins();
        // Adds up all that surrounds the entry. With a size hint of 120, margins of 9 above and
        // below and a frame of 1, the minimum is 120 + 9 + 9 + 2 = 140.
        ui->scrollArea->setMinimumHeight(entry->sizeHint().height() + margins.top() + margins.bottom() +
                                         2 * ui->scrollArea->frameWidth());
        return;
    }
}

bool SendCoinsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The window's style sheet reaches the entries only once the page is in the window, and
    // makes them taller: measure again.
    if (watched == ui->scrollAreaWidgetContents &&
        (event->type() == QEvent::StyleChange || event->type() == QEvent::LayoutRequest)) {
        keepOneEntryInView();
    }
    // The event is merely observed; passing it on leaves the contents widget's own handling
    // untouched.
    return QDialog::eventFilter(watched, event);
}

// To be called after each change in the set of entries: it settles who owns the keyboard
// shortcuts, rebuilds the tab order and refreshes the coin control figures.
void SendCoinsDialog::updateTabsAndLabels()
{
    // Only the first recipient answers the form's keys: with one set per recipient, Alt+T would
    // have several places to go.
    bool fFirst = true;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        if (!entry || entry->isHidden()) continue;
        GUIUtil::setMnemonicsShown(*entry, fFirst);
        fFirst = false;
    }
    chainTabOrder(nullptr);
    coinControlUpdateLabels();
}

void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    // Hidden first, because the entry stays in the layout until it is really deleted; the label
    // and shortcut updates pass over hidden entries.
    entry->hide();
    // The form always keeps one entry.
    if (ui->entries->count() == 1) addEntry();
    // This slot runs from the entry's own removeEntry signal, so deleting it at once would destroy
    // the sender in the middle of its call.
    entry->deleteLater();
    updateTabsAndLabels();
}

// Links the entries in layout order, each continuing from the last widget of the one before, then
// Send, Clear and Add. The last widget is returned so that a caller can carry the chain on.
QWidget* SendCoinsDialog::chainTabOrder(QWidget* prev)
{
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget())) {
            prev = entry->setupTabChain(prev);
        }
    }
    QWidget::setTabOrder(prev, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

SendCoinsEntry* SendCoinsDialog::entryToFill()
{
    if (ui->entries->count() == 1) {
        auto* first = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(0)->widget());
        if (first && first->isClear()) return first;
    }
    return addEntry();
}

void SendCoinsDialog::setAddress(const QString& address) { entryToFill()->setAddress(address); }

void SendCoinsDialog::insertRecipient(const SendCoinsRecipient& recipient)
{
    if (!fRecipientsAccepted) return;
    entryToFill()->setValue(recipient);
    // The entry now holds an amount, which the coin control figures have to take in.
    updateTabsAndLabels();
}

bool SendCoinsDialog::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    // A request arriving while a send is under way is dropped.
    insertRecipient(recipient);
    return true;
}

// The parameters match the balanceChanged signal, though just two of them are shown: the
// anonymized balance with CloakPay ticked, otherwise the ordinary one. The CloakPay choice is
// saved here as well, because toggling its box leads through updateDisplayUnit and refreshBalance
// to this method.
void SendCoinsDialog::setBalance(const CAmount& balance, const CAmount& /*unconfirmedBalance*/,
                                 const CAmount& /*immatureBalance*/, const CAmount& anonymizedBalance,
                                 const CAmount& /*watchOnlyBalance*/, const CAmount& /*watchUnconfBalance*/,
                                 const CAmount& /*watchImmatureBalance*/)
{
    if (!model || !model->getOptionsModel()) return;
    QSettings settings;
    settings.setValue("bUseNocMix", ui->checkUseCloakPay->isChecked());
    const CAmount shown = ui->checkUseCloakPay->isChecked() ? anonymizedBalance : balance;
    ui->labelBalance->setText(FerroxUnits::formatWithUnit(displayUnit(), shown));
}

// Serves two signals, a new display unit and a toggled CloakPay box, which is why it also copies
// the box into the coin control.
void SendCoinsDialog::updateDisplayUnit()
{
    refreshBalance();
    // Has to precede the label update, which sets the box from this flag: the other way round, the
    // user's click would be undone.
    CoinControlDialog::coinControl->fUseCloakPay = ui->checkUseCloakPay->isChecked();
    coinControlUpdateLabels();
    updateFeeUnit();
}

// Keeps the saved setting and the shared coin control in step with the box; the send itself reads
// the box.
void SendCoinsDialog::updateSwiftLock()
{
    QSettings settings;
    settings.setValue("bUseSwiftX", ui->checkUseSwiftLock->isChecked());
    CoinControlDialog::coinControl->fUseSwiftLock = ui->checkUseSwiftLock->isChecked();
    coinControlUpdateLabels();
}
