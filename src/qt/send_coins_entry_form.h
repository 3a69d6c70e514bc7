// Ui_SendCoinsEntry: the form of one recipient row of the send page, built in code: the normal
// payment page and the two read-only pages of a payment request (unauthenticated in yellow,
// authenticated in green), stacked on the entry. Texts are translated under "SendCoinsEntry".
// GUI thread.
#ifndef ZORVANE_QT_SEND_COINS_ENTRY_FORM_H
#define ZORVANE_QT_SEND_COINS_ENTRY_FORM_H

class FerroxAmountField;
class QFrame;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QValidatedLineEdit;

class Ui_SendCoinsEntry
{
public:
    QFrame* SendCoins;
    QLabel* payToLabel;
    QHBoxLayout* payToLayout;
    QValidatedLineEdit* payTo;
    QToolButton* addressBookButton;
    QToolButton* pasteButton;
    QToolButton* deleteButton;
    QLabel* labellLabel;
    QLineEdit* addAsLabel;
    QLabel* amountLabel;
    FerroxAmountField* payAmount;
    QCheckBox* checkboxSubtractFeeFromAmount;
    QLabel* messageLabel;
    QLabel* messageTextLabel;
    QFrame* line;

    QFrame* SendCoins_UnauthenticatedPaymentRequest;
    QLabel* payToLabel_is;
    QLabel* payTo_is;
    QToolButton* deleteButton_is;
    QLabel* memoLabel_is;
    QLabel* memoTextLabel_is;
    QLabel* amountLabel_is;
    FerroxAmountField* payAmount_is;

    QFrame* SendCoins_AuthenticatedPaymentRequest;
    QLabel* payToLabel_s;
    QLabel* payTo_s;
    QToolButton* deleteButton_s;
    QLabel* memoLabel_s;
    QLabel* memoTextLabel_s;
    QLabel* amountLabel_s;
    FerroxAmountField* payAmount_s;

    // Builds the three pages onto entry (729 x 150, tab focus, no background filling), sets the
    // form's tab order and connects the on_<object>_<signal> slots of entry by name.
    void setupUi(QStackedWidget* entry);
    void retranslateUi(QStackedWidget* entry);
};

#endif // ZORVANE_QT_SEND_COINS_ENTRY_FORM_H
