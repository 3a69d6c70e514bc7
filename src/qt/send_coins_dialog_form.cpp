/*
 * Builds the widgets of the send page in code. setupUi creates the coin control panel, the
 * recipient area, the fee section and the bottom row from top to bottom, then has retranslateUi
 * fill in the texts and finally connects the dialog's slots by name. The widgets hang in the
 * dialog's object tree, so Qt deletes them with the dialog and the members are plain pointers into
 * that tree. Object names are part of the behaviour: a slot finds its button through them. The
 * recipient area is left empty here; the dialog adds its entries to the entries layout.
 */
#include "qt/send_coins_dialog_form.h"

#include "qt/amount_field.h"
#include "qt/coin_control_figure_labels.h"
#include "qt/validated_line_edit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Returns the same pointer in its own type, so that creating, naming and storing a widget fit into
// one expression.
template <typename W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A widget's font cannot be changed in place, so a copy is made bold and set again; family and
// size stay those the label started with.
QLabel* BoldLabel(QWidget* parent, const char* name)
{
    QLabel* label = Named(new QLabel(parent), name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// Has to run before any member is used, since it is what gives the widgets their values. The order
// of creation also sets the order on the page, as each section is added to the top layout when it
// is complete.
void Ui_SendCoinsDialog::setupUi(QDialog* dialog)
{
    // A name the caller has already given is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("SendCoinsDialog"));
    dialog->resize(850, 526);
    QVBoxLayout* top = new QVBoxLayout(dialog);

    // Coin control panel.
    frameCoinControl = Named(new QFrame(dialog), "frameCoinControl");
    frameCoinControl->setFrameShape(QFrame::StyledPanel);
    frameCoinControl->setFrameShadow(QFrame::Raised);
    QVBoxLayout* coinControl = new QVBoxLayout(frameCoinControl);
    labelCoinControlFeatures = BoldLabel(frameCoinControl, "labelCoinControlFeatures");
    coinControl->addWidget(labelCoinControlFeatures);
    QHBoxLayout* inputsRow = new QHBoxLayout();
    pushButtonCoinControl = Named(new QPushButton(frameCoinControl), "pushButtonCoinControl");
    // Push buttons in a dialog become the default button when they gain focus, and Enter would
    // then press them. Switching this off here and on the other buttons keeps Enter for Send.
    pushButtonCoinControl->setAutoDefault(false);
    labelCoinControlAutomaticallySelected = Named(new QLabel(frameCoinControl), "labelCoinControlAutomaticallySelected");
    labelCoinControlInsuffFunds = BoldLabel(frameCoinControl, "labelCoinControlInsuffFunds");
    labelCoinControlInsuffFunds->setStyleSheet(QStringLiteral("color:red;"));
    inputsRow->addWidget(pushButtonCoinControl);
    inputsRow->addWidget(labelCoinControlAutomaticallySelected);
    inputsRow->addWidget(labelCoinControlInsuffFunds);
    inputsRow->addStretch(1);
    coinControl->addLayout(inputsRow);

    // A container of its own for the figures, so that coinControlUpdateLabels can show or hide
    // them in one call when coins are selected by hand or automatically.
    widgetCoinControl = Named(new QWidget(frameCoinControl), "widgetCoinControl");
    QHBoxLayout* figures = new QHBoxLayout(widgetCoinControl);
    // The surrounding frame's layout already has margins; a second set would indent the figures
    // against the rows above and below.
    figures->setContentsMargins(0, 0, 0, 0);
    // Adds a caption and its value as one row and stores both in the members passed by reference.
    // The form is a reference too: a null pointer makes the lambda start a new column and hand it
    // back, so the next call fills the same column.
    auto figure = [this, figures](QFormLayout*& form, QLabel*& caption, const char* captionName, QLabel*& value,
                                  const char* valueName) {
        if (!form) {
            form = new QFormLayout();
            figures->addLayout(form);
        }
        caption = GUIUtil::makeFigureCaption(widgetCoinControl, captionName);
        value = GUIUtil::makeFigureValue(widgetCoinControl, valueName);
        form->addRow(caption, value);
    };
    QFormLayout* column = nullptr;
    figure(column, labelCoinControlQuantityText, "labelCoinControlQuantityText", labelCoinControlQuantity,
           "labelCoinControlQuantity");
    figure(column, labelCoinControlBytesText, "labelCoinControlBytesText", labelCoinControlBytes,
           "labelCoinControlBytes");
    // Resetting the pointer starts the next column. The result is four: Quantity over Bytes,
    // Amount over Dust, Fee alone, and After Fee over Change. The earlier forms are not lost, as
    // the figures layout owns them.
    column = nullptr;
    figure(column, labelCoinControlAmountText, "labelCoinControlAmountText", labelCoinControlAmount,
           "labelCoinControlAmount");
    figure(column, labelCoinControlLowOutputText, "labelCoinControlLowOutputText", labelCoinControlLowOutput,
           "labelCoinControlLowOutput");
    column = nullptr;
    figure(column, labelCoinControlFeeText, "labelCoinControlFeeText", labelCoinControlFee, "labelCoinControlFee");
    column = nullptr;
    figure(column, labelCoinControlAfterFeeText, "labelCoinControlAfterFeeText", labelCoinControlAfterFee,
           "labelCoinControlAfterFee");
    figure(column, labelCoinControlChangeText, "labelCoinControlChangeText", labelCoinControlChange,
           "labelCoinControlChange");
    figures->addStretch(1);
    coinControl->addWidget(widgetCoinControl);

    QHBoxLayout* changeRow = new QHBoxLayout();
    checkBoxCoinControlChange = Named(new QCheckBox(frameCoinControl), "checkBoxCoinControlChange");
    lineEditCoinControlChange = Named(new QValidatedLineEdit(frameCoinControl), "lineEditCoinControlChange");
    // Matches the box beside it, which starts unticked; coinControlChangeChecked enables the field
    // when the box is ticked.
    lineEditCoinControlChange->setEnabled(false);
    labelCoinControlChangeLabel = Named(new QLabel(frameCoinControl), "labelCoinControlChangeLabel");
    changeRow->addWidget(checkBoxCoinControlChange);
    changeRow->addWidget(lineEditCoinControlChange, 1);
    changeRow->addWidget(labelCoinControlChangeLabel);
    coinControl->addLayout(changeRow);
    top->addWidget(frameCoinControl);

    // Recipients.
    scrollArea = Named(new QScrollArea(dialog), "scrollArea");
    // Lets the scroll area stretch the contents to its own width, so that the entries grow with
    // the window instead of keeping their preferred size.
    scrollArea->setWidgetResizable(true);
    // Made without a parent because setWidget below hands it to the scroll area.
    scrollAreaWidgetContents = Named(new QWidget(), "scrollAreaWidgetContents");
    QVBoxLayout* contents = new QVBoxLayout(scrollAreaWidgetContents);
    // A layout for the entries alone, inside the contents layout. The dialog walks it by index and
    // takes count() as the number of entries, so the stretch below must stay outside: in here it
    // would count as one more item, and the test for a single entry would fail.
    entries = new QVBoxLayout();
    entries->setObjectName(QStringLiteral("entries"));
    entries->setSpacing(6);
    contents->addLayout(entries);
    // Takes up the spare height, so that a few entries stay together at the top instead of
    // spreading out.
    contents->addStretch(1);
    // Qt wants the layout in place before the widget is handed over; added afterwards, the
    // contents could stay invisible.
    scrollArea->setWidget(scrollAreaWidgetContents);
    // This is the one section with a stretch factor, so the recipient area gets the extra height
    // when the window grows.
    top->addWidget(scrollArea, 1);

    // Fee section.
    frameFee = Named(new QFrame(dialog), "frameFee");
    frameFee->setFrameShape(QFrame::StyledPanel);
    frameFee->setFrameShadow(QFrame::Raised);
    QVBoxLayout* fee = new QVBoxLayout(frameFee);
    horizontalLayoutSmartFee = new QHBoxLayout();
    horizontalLayoutSmartFee->setObjectName(QStringLiteral("horizontalLayoutSmartFee"));
    labelFeeHeadline = BoldLabel(frameFee, "labelFeeHeadline");
    labelFeeMinimized = Named(new QLabel(frameFee), "labelFeeMinimized");
    buttonChooseFee = Named(new QPushButton(frameFee), "buttonChooseFee");
    buttonChooseFee->setAutoDefault(false);
    buttonMinimizeFee = Named(new QPushButton(frameFee), "buttonMinimizeFee");
    buttonMinimizeFee->setAutoDefault(false);
    horizontalLayoutSmartFee->addWidget(labelFeeHeadline);
    horizontalLayoutSmartFee->addWidget(labelFeeMinimized);
    horizontalLayoutSmartFee->addWidget(buttonChooseFee);
    horizontalLayoutSmartFee->addStretch(1);
    horizontalLayoutSmartFee->addWidget(buttonMinimizeFee);
    fee->addLayout(horizontalLayoutSmartFee);

    // The fee choices sit in a frame apart from the headline row, so that they can be shown or
    // hidden as one while the headline stays.
    frameFeeSelection = Named(new QFrame(frameFee), "frameFeeSelection");
    QGridLayout* choices = new QGridLayout(frameFeeSelection);
    radioSmartFee = Named(new QRadioButton(frameFeeSelection), "radioSmartFee");
    radioSmartFee->setChecked(true);
    radioCustomFee = Named(new QRadioButton(frameFeeSelection), "radioCustomFee");
    labelSmartFee = Named(new QLabel(frameFeeSelection), "labelSmartFee");
    labelSmartFee2 = Named(new QLabel(frameFeeSelection), "labelSmartFee2");
    labelFeeEstimation = Named(new QLabel(frameFeeSelection), "labelFeeEstimation");
    labelSmartFee3 = Named(new QLabel(frameFeeSelection), "labelSmartFee3");
    sliderSmartFee = Named(new QSlider(Qt::Horizontal, frameFeeSelection), "sliderSmartFee");
    // Gives 25 positions. With a page step of 1, a click beside the handle moves it by a single
    // position, like an arrow key.
    sliderSmartFee->setRange(0, 24);
    sliderSmartFee->setPageStep(1);
    sliderSmartFee->setValue(0);
    sliderSmartFee->setTickPosition(QSlider::NoTicks);
    labelSmartFeeNormal = Named(new QLabel(frameFeeSelection), "labelSmartFeeNormal");
    labelSmartFeeFast = Named(new QLabel(frameFeeSelection), "labelSmartFeeFast");
    radioCustomPerKilobyte = Named(new QRadioButton(frameFeeSelection), "radioCustomPerKilobyte");
    radioCustomPerKilobyte->setChecked(true);
    radioCustomAtLeast = Named(new QRadioButton(frameFeeSelection), "radioCustomAtLeast");
    customFee = Named(new FerroxAmountField(frameFeeSelection), "customFee");
    checkBoxMinimumFee = Named(new QCheckBox(frameFeeSelection), "checkBoxMinimumFee");
    labelMinFeeWarning = Named(new QLabel(frameFeeSelection), "labelMinFeeWarning");
    checkBoxFreeTx = Named(new QCheckBox(frameFeeSelection), "checkBoxFreeTx");
    labelFreeTx = Named(new QLabel(frameFeeSelection), "labelFreeTx");

    // Each line of the fee choices is first laid out as a row with a stretch, which keeps its
    // widgets to the left; the grid below then places whole rows.
    QHBoxLayout* smartRow = new QHBoxLayout();
    smartRow->addWidget(labelSmartFee);
    smartRow->addWidget(labelSmartFee2);
    smartRow->addStretch(1);
    QHBoxLayout* sliderRow = new QHBoxLayout();
    sliderRow->addWidget(labelSmartFee3);
    sliderRow->addWidget(labelSmartFeeNormal);
    sliderRow->addWidget(sliderSmartFee, 1);
    sliderRow->addWidget(labelSmartFeeFast);
    QHBoxLayout* customRow = new QHBoxLayout();
    customRow->addWidget(radioCustomPerKilobyte);
    customRow->addWidget(radioCustomAtLeast);
    customRow->addWidget(customFee);
    customRow->addStretch(1);
    QHBoxLayout* minimumRow = new QHBoxLayout();
    minimumRow->addWidget(checkBoxMinimumFee);
    minimumRow->addWidget(labelMinFeeWarning);
    minimumRow->addStretch(1);
    QHBoxLayout* freeRow = new QHBoxLayout();
    freeRow->addWidget(checkBoxFreeTx);
    freeRow->addWidget(labelFreeTx);
    freeRow->addStretch(1);
    // Column 0 holds the two main radio buttons and column 1 what belongs to them. The zero-fee
    // row has no radio button and spans both columns: row 5, column 0, one row high, two columns
    // wide.
    choices->addWidget(radioSmartFee, 0, 0);
    choices->addLayout(smartRow, 0, 1);
    choices->addWidget(labelFeeEstimation, 1, 1);
    choices->addLayout(sliderRow, 2, 1);
    choices->addWidget(radioCustomFee, 3, 0);
    choices->addLayout(customRow, 3, 1);
    choices->addLayout(minimumRow, 4, 1);
    choices->addLayout(freeRow, 5, 0, 1, 2);
    fee->addWidget(frameFeeSelection);
    top->addWidget(frameFee);

    // The four radio buttons share one parent, and Qt by itself would treat them as a single
    // exclusive set. Two groups keep the choice between recommended and custom fee independent of
    // the one between per kilobyte and total at least.
    groupFee = new QButtonGroup(dialog);
    groupFee->setObjectName(QStringLiteral("groupFee"));
    groupFee->addButton(radioSmartFee);
    groupFee->addButton(radioCustomFee);
    groupCustomFee = new QButtonGroup(dialog);
    groupCustomFee->setObjectName(QStringLiteral("groupCustomFee"));
    groupCustomFee->addButton(radioCustomPerKilobyte);
    groupCustomFee->addButton(radioCustomAtLeast);

    // Bottom row.
    QHBoxLayout* bottom = new QHBoxLayout();
    sendButton = Named(new QPushButton(dialog), "sendButton");
    sendButton->setMinimumWidth(150);
    // The button that Enter presses, as the others on the page give up their automatic default.
    sendButton->setDefault(true);
    clearButton = Named(new QPushButton(dialog), "clearButton");
    clearButton->setAutoDefault(false);
    addButton = Named(new QPushButton(dialog), "addButton");
    addButton->setAutoDefault(false);
    // The two boxes start hidden, yet their ticks count all the same: the dialog reads isChecked
    // when it sends and does not look at their visibility.
    checkUseCloakPay = Named(new QCheckBox(dialog), "checkUseCloakPay");
    checkUseCloakPay->setMinimumWidth(95);
    checkUseCloakPay->setChecked(false);
    checkUseCloakPay->hide();
    checkUseSwiftLock = Named(new QCheckBox(dialog), "checkUseSwiftLock");
    checkUseSwiftLock->setMinimumWidth(85);
    checkUseSwiftLock->hide();
    label = Named(new QLabel(dialog), "label");
    labelBalance = Named(new QLabel(dialog), "labelBalance");
    // The balance can be selected with mouse or keyboard for copying, and the text cursor hints at
    // that.
    labelBalance->setCursor(Qt::IBeamCursor);
    labelBalance->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bottom->addWidget(sendButton);
    bottom->addWidget(clearButton);
    bottom->addWidget(addButton);
    bottom->addWidget(checkUseCloakPay);
    bottom->addWidget(checkUseSwiftLock);
    // Pushes the balance to the right edge, away from the buttons.
    bottom->addStretch(1);
    bottom->addWidget(label);
    bottom->addWidget(labelBalance);
    top->addLayout(bottom);

    // Comes after the last widget is created, because it uses the member pointers without testing
    // them.
    retranslateUi(dialog);
    // Looks for slots named on_, object name, underscore, signal among the dialog's children, and
    // so connects on_sendButton_clicked, on_buttonChooseFee_clicked and
    // on_buttonMinimizeFee_clicked. It finds just the widgets that exist and are named by now. A
    // further connect by hand for one of these would run its slot twice per click.
    QMetaObject::connectSlotsByName(dialog);
}

// Sets the texts apart from the widgets' construction, so the two can be changed separately. It
// also writes start values into a few figures, 0 for quantity and bytes and "no" for dust; a later
// call would put these back until the figures are next updated.
void Ui_SendCoinsDialog::retranslateUi(QDialog* dialog)
{
    // The context is the dialog's class name, so these texts are looked up in the same place as
    // those of SendCoinsDialog's own tr calls.
    auto tr = [](const char* text) { return QCoreApplication::translate("SendCoinsDialog", text); };
    dialog->setWindowTitle(tr("Send Coins"));
    labelCoinControlFeatures->setText(tr("Coin Control Features"));
    pushButtonCoinControl->setText(tr("Inputs..."));
    labelCoinControlAutomaticallySelected->setText(tr("automatically selected"));
    labelCoinControlInsuffFunds->setText(tr("Insufficient funds!"));
    labelCoinControlQuantityText->setText(tr("Quantity:"));
    labelCoinControlQuantity->setText(QStringLiteral("0"));
    labelCoinControlBytesText->setText(tr("Bytes:"));
    labelCoinControlBytes->setText(QStringLiteral("0"));
    labelCoinControlAmountText->setText(tr("Amount:"));
    labelCoinControlLowOutputText->setText(tr("Dust:"));
    labelCoinControlLowOutput->setText(tr("no"));
    labelCoinControlFeeText->setText(tr("Fee:"));
    labelCoinControlAfterFeeText->setText(tr("After Fee:"));
    labelCoinControlChangeText->setText(tr("Change:"));
    checkBoxCoinControlChange->setText(tr("Custom change address"));
    checkBoxCoinControlChange->setToolTip(tr("If this is activated, but the change address is empty or invalid, "
                                             "change will be sent to a newly generated address."));

    labelFeeHeadline->setText(tr("Transaction Fee:"));
    buttonChooseFee->setText(tr("Choose..."));
    buttonMinimizeFee->setText(tr("Hide"));
    buttonMinimizeFee->setToolTip(tr("collapse fee-settings"));
    radioSmartFee->setText(tr("Recommended:"));
    radioCustomFee->setText(tr("Custom:"));
    labelSmartFee2->setText(tr("(Smart fee not initialized yet. This usually takes a few blocks...)"));
    labelSmartFee3->setText(tr("Confirmation time:"));
    labelSmartFeeNormal->setText(tr("normal"));
    labelSmartFeeFast->setText(tr("fast"));
    radioCustomPerKilobyte->setText(tr("per kilobyte"));
    // Qt shows a tooltip as rich text when it finds markup in it. The break tag inside the text
    // relies on this, so a translation should keep it.
    radioCustomPerKilobyte->setToolTip(
        tr("If the custom fee is set to 1000 pilts and the transaction is only 250 bytes, then \"per kilobyte\" only "
           "pays 250 pilts in fee,<br />while \"at least\" pays 1000 pilts. For transactions bigger than a kilobyte "
           "both pay by kilobyte."));
    radioCustomAtLeast->setText(tr("total at least"));
    radioCustomAtLeast->setToolTip(
        tr("If the custom fee is set to 1000 pilts and the transaction is only 250 bytes, then \"per kilobyte\" only "
           "pays 250 pilts in fee,<br />while \"total at least\" pays 1000 pilts. For transactions bigger than a "
           "kilobyte both pay by kilobyte."));
    // One text for two widgets: the label beside the box tells the user to read the tooltip and
    // therefore has to show the same one.
    const QString minFeeTip =
        tr("Paying only the minimum fee is just fine as long as there is less transaction volume than space in the "
           "blocks.<br />But be aware that this can end up in a never confirming transaction once there is more "
           "demand for zorvane transactions than the network can process.");
    checkBoxMinimumFee->setToolTip(minFeeTip);
    labelMinFeeWarning->setText(tr("(read the tooltip)"));
    labelMinFeeWarning->setToolTip(minFeeTip);
    checkBoxFreeTx->setText(tr("Send as zero-fee transaction if possible"));
    labelFreeTx->setText(tr("(confirmation may take longer)"));

    // The ampersands define the shortcuts Alt+E, Alt+A and Alt+R for the three buttons. A
    // recipient entry that used one of these letters would make the key ambiguous.
    sendButton->setText(tr("S&end"));
    sendButton->setToolTip(tr("Confirm the send action"));
    clearButton->setText(tr("Clear &All"));
    clearButton->setToolTip(tr("Clear all fields of the form."));
    addButton->setText(tr("Add &Recipient"));
    addButton->setToolTip(tr("Send to multiple recipients at once"));
    checkUseCloakPay->setText(tr("CloakPay"));
    checkUseSwiftLock->setText(tr("SwiftLock"));
    label->setText(tr("Balance:"));
}
