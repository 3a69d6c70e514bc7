/*
 * Creates the widgets and layouts of the form in code and hands them to the given dialog, which
 * owns and frees them through Qt's parent links. setupUi fills the public pointers, sets object
 * names and start states, and finishes with retranslateUi, which writes the texts through those
 * pointers and so cannot run earlier. No signals are connected here; the dialog's constructor does
 * that on the finished form.
 */
#include "qt/coin_control_dialog_form.h"

#include "qt/coin_control_figure_labels.h"
#include "qt/coin_control_tree_widget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Meant to run once per dialog: it overwrites the pointers, and a widget accepts only one top
// layout.
void Ui_CoinControlDialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("CoinControlDialog"));
    dialog->resize(954, 500);
    QVBoxLayout* top = new QVBoxLayout(dialog);

    QHBoxLayout* figures = new QHBoxLayout();
    // Adds one figure column. The first pair is required and taken by reference; the second goes
    // by pointer so that nullptr can mean no second row, as for the fee. Only caption2 is tested,
    // so the last four arguments are given together or not at all.
    auto column = [figures, dialog](QLabel*& caption1, const char* name1, QLabel*& value1, const char* valueName1,
                                    QLabel** caption2, const char* name2, QLabel** value2, const char* valueName2) {
        QFormLayout* form = new QFormLayout();
        form->setHorizontalSpacing(10);
        caption1 = GUIUtil::makeFigureCaption(dialog, name1);
        value1 = GUIUtil::makeFigureValue(dialog, valueName1);
        form->addRow(caption1, value1);
        if (caption2) {
            *caption2 = GUIUtil::makeFigureCaption(dialog, name2);
            *value2 = GUIUtil::makeFigureValue(dialog, valueName2);
            form->addRow(*caption2, *value2);
        }
        figures->addLayout(form);
    };
    column(labelCoinControlQuantityText, "labelCoinControlQuantityText", labelCoinControlQuantity,
           "labelCoinControlQuantity", &labelCoinControlBytesText, "labelCoinControlBytesText",
           &labelCoinControlBytes, "labelCoinControlBytes");
    column(labelCoinControlAmountText, "labelCoinControlAmountText", labelCoinControlAmount,
           "labelCoinControlAmount", &labelCoinControlLowOutputText, "labelCoinControlLowOutputText",
           &labelCoinControlLowOutput, "labelCoinControlLowOutput");
    column(labelCoinControlFeeText, "labelCoinControlFeeText", labelCoinControlFee, "labelCoinControlFee", nullptr,
           nullptr, nullptr, nullptr);
    column(labelCoinControlAfterFeeText, "labelCoinControlAfterFeeText", labelCoinControlAfterFee,
           "labelCoinControlAfterFee", &labelCoinControlChangeText, "labelCoinControlChangeText",
           &labelCoinControlChange, "labelCoinControlChange");
    labelCoinControlLowOutputText->setEnabled(false);
    labelCoinControlLowOutput->setEnabled(false);
    labelCoinControlChangeText->setEnabled(false);
    labelCoinControlChange->setEnabled(false);
    top->addLayout(figures);

    frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumHeight(40);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    QHBoxLayout* panel = new QHBoxLayout(frame);
    pushButtonSelectAll = new QPushButton(frame);
    pushButtonSelectAll->setObjectName(QStringLiteral("pushButtonSelectAll"));
    // Push buttons in a QDialog are auto-default and could answer the Enter key; switching it off
    // here leaves Enter to the OK button.
    pushButtonSelectAll->setAutoDefault(false);
    pushButtonToggleLock = new QPushButton(frame);
    pushButtonToggleLock->setObjectName(QStringLiteral("pushButtonToggleLock"));
    pushButtonToggleLock->setAutoDefault(false);
    // The two radio buttons exclude each other only because they share the frame as parent.
    radioTreeMode = new QRadioButton(frame);
    radioTreeMode->setObjectName(QStringLiteral("radioTreeMode"));
    radioListMode = new QRadioButton(frame);
    radioListMode->setObjectName(QStringLiteral("radioListMode"));
    radioListMode->setChecked(true);
    labelLocked = new QLabel(frame);
    labelLocked->setObjectName(QStringLiteral("labelLocked"));
    panel->addWidget(pushButtonSelectAll);
    panel->addWidget(pushButtonToggleLock);
    panel->addWidget(radioTreeMode);
    panel->addWidget(radioListMode);
    panel->addWidget(labelLocked);
    panel->addStretch(1);
    top->addWidget(frame);

    treeWidget = new CoinControlTreeWidget(dialog);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    // This policy makes a right click emit customContextMenuRequested, which opens the dialog's
    // menu.
    treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // With automatic sorting, a changed cell could move rows while the dialog loops over them by
    // index.
    treeWidget->setSortingEnabled(false);
    // Must match the dialog's column enum: 0 to 6 are shown and 7 to 10 hidden, 11 in all.
    treeWidget->setColumnCount(11);
    // Has to follow setSortingEnabled(false), which also hides the indicator.
    treeWidget->header()->setSortIndicatorShown(true);
    treeWidget->header()->setStretchLastSection(false);
    top->addWidget(treeWidget);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    // OK carries the accept role, the one buttonBoxClicked closes the dialog on.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    top->addWidget(buttonBox);

    retranslateUi(dialog);
}

// Besides the captions this resets the figures and the locked count to start values, so after a
// later call they need to be filled again.
void Ui_CoinControlDialog::retranslateUi(QDialog* dialog)
{
    // The context has to be the dialog's class name, so that these texts share the translations of
    // its own tr calls.
    auto tr = [](const char* text) { return QCoreApplication::translate("CoinControlDialog", text); };
    dialog->setWindowTitle(tr("Coin Selection"));
    labelCoinControlQuantityText->setText(tr("Quantity:"));
    labelCoinControlQuantity->setText(QStringLiteral("0"));
    labelCoinControlBytesText->setText(tr("Bytes:"));
    labelCoinControlBytes->setText(QStringLiteral("0"));
    labelCoinControlAmountText->setText(tr("Amount:"));
    labelCoinControlAmount->setText(QStringLiteral("0.00 MERVO"));
    labelCoinControlLowOutputText->setText(tr("Dust:"));
    labelCoinControlLowOutput->setText(tr("no"));
    labelCoinControlFeeText->setText(tr("Fee:"));
    labelCoinControlFee->setText(QStringLiteral("0.00 MERVO"));
    labelCoinControlAfterFeeText->setText(tr("After Fee:"));
    labelCoinControlAfterFee->setText(QStringLiteral("0.00 MERVO"));
    labelCoinControlChangeText->setText(tr("Change:"));
    labelCoinControlChange->setText(QStringLiteral("0.00 MERVO"));
    pushButtonSelectAll->setText(tr("(un)select all"));
    pushButtonToggleLock->setText(tr("toggle lock state"));
    radioTreeMode->setText(tr("Tree mode"));
    radioListMode->setText(tr("List mode"));
    // Start text only; updateLabelLocked replaces or hides it.
    labelLocked->setText(tr("(1 locked)"));
    // Listed in the order of the column enum, from the blank check box column 0 to confirmations
    // at 6; the hidden columns get no caption.
    QStringList headers{QString(), tr("Amount"), tr("Received with label"), tr("Received with address"),
                        tr("CP Rounds"), tr("Date"), tr("Confirmations")};
    for (int i = 0; i < headers.size(); ++i) treeWidget->headerItem()->setText(i, headers[i]);
    treeWidget->headerItem()->setToolTip(6, tr("Confirmed"));
}
