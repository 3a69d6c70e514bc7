// TransactionDescDialog: the HTML report of one history row in a read-only text view with a Close
// button; the text is fixed when the dialog is built. GUI thread.
#ifndef ZORVANE_QT_TRANSACTION_DESC_DIALOG_H
#define ZORVANE_QT_TRANSACTION_DESC_DIALOG_H

#include <QDialog>

class QModelIndex;

namespace Ui {
class TransactionDescDialog;
}

class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    // idx: a row of the history model or of a proxy over it; an index without a model gives an
    // empty view.
    explicit TransactionDescDialog(const QModelIndex& idx, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;
    TransactionDescDialog(const TransactionDescDialog&) = delete;
    TransactionDescDialog& operator=(const TransactionDescDialog&) = delete;

private:
    Ui::TransactionDescDialog* ui;
};

#endif // ZORVANE_QT_TRANSACTION_DESC_DIALOG_H
