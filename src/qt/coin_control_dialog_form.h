// Ui_CoinControlDialog: the form of the coin selection dialog, built in code: the figures in
// four columns (quantity and bytes; amount and dust; fee; after fee and change), a panel of the
// select-all and lock buttons, the two mode buttons and the locked count, the output tree and
// an OK button. Texts are translated under "CoinControlDialog". GUI thread.
#ifndef ZORVANE_QT_COIN_CONTROL_DIALOG_FORM_H
#define ZORVANE_QT_COIN_CONTROL_DIALOG_FORM_H

class CoinControlTreeWidget;
class QDialog;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class Ui_CoinControlDialog
{
public:
    QLabel* labelCoinControlQuantityText;
    QLabel* labelCoinControlQuantity;
    QLabel* labelCoinControlBytesText;
    QLabel* labelCoinControlBytes;
    QLabel* labelCoinControlAmountText;
    QLabel* labelCoinControlAmount;
    QLabel* labelCoinControlLowOutputText;
    QLabel* labelCoinControlLowOutput;
    QLabel* labelCoinControlFeeText;
    QLabel* labelCoinControlFee;
    QLabel* labelCoinControlAfterFeeText;
    QLabel* labelCoinControlAfterFee;
    QLabel* labelCoinControlChangeText;
    QLabel* labelCoinControlChange;
    QFrame* frame;
    QPushButton* pushButtonSelectAll;
    QPushButton* pushButtonToggleLock;
    QRadioButton* radioTreeMode;
    QRadioButton* radioListMode;
    QLabel* labelLocked;
    CoinControlTreeWidget* treeWidget;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

#endif // ZORVANE_QT_COIN_CONTROL_DIALOG_FORM_H
