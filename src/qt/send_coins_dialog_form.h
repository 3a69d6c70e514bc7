// Ui_SendCoinsDialog: the form of the send page, built in code: the coin control panel, the
// scrolled list of recipient entries, the fee section (collapsible) and the bottom row of
// buttons, the two hidden send options and the balance. Texts are translated under
// "SendCoinsDialog". GUI thread.
#ifndef ZORVANE_QT_SEND_COINS_DIALOG_FORM_H
#define ZORVANE_QT_SEND_COINS_DIALOG_FORM_H

class FerroxAmountField;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;
class QValidatedLineEdit;
class QWidget;

class Ui_SendCoinsDialog
{
public:
    // Coin control panel.
    QFrame* frameCoinControl;
    QLabel* labelCoinControlFeatures;
    QPushButton* pushButtonCoinControl;
    QLabel* labelCoinControlAutomaticallySelected;
    QLabel* labelCoinControlInsuffFunds;
    QWidget* widgetCoinControl;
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
    QCheckBox* checkBoxCoinControlChange;
    QValidatedLineEdit* lineEditCoinControlChange;
    QLabel* labelCoinControlChangeLabel;

    // Recipients.
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QVBoxLayout* entries;

    // Fee section.
    QFrame* frameFee;
    QHBoxLayout* horizontalLayoutSmartFee;
    QLabel* labelFeeHeadline;
    QLabel* labelFeeMinimized;
    QPushButton* buttonChooseFee;
    QPushButton* buttonMinimizeFee;
    QFrame* frameFeeSelection;
    QRadioButton* radioSmartFee;
    QRadioButton* radioCustomFee;
    QLabel* labelSmartFee;
    QLabel* labelSmartFee2;
    QLabel* labelFeeEstimation;
    QLabel* labelSmartFee3;
    QSlider* sliderSmartFee;
    QLabel* labelSmartFeeNormal;
    QLabel* labelSmartFeeFast;
    QRadioButton* radioCustomPerKilobyte;
    QRadioButton* radioCustomAtLeast;
    FerroxAmountField* customFee;
    QCheckBox* checkBoxMinimumFee;
    QLabel* labelMinFeeWarning;
    QCheckBox* checkBoxFreeTx;
    QLabel* labelFreeTx;
    QButtonGroup* groupFee;
    QButtonGroup* groupCustomFee;

    // Bottom row.
    QPushButton* sendButton;
    QPushButton* clearButton;
    QPushButton* addButton;
    QCheckBox* checkUseCloakPay;
    QCheckBox* checkUseSwiftLock;
    QLabel* label;
    QLabel* labelBalance;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

#endif // ZORVANE_QT_SEND_COINS_DIALOG_FORM_H
