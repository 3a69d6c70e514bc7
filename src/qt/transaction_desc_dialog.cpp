/*
 * Asks the index once for its LongDescriptionRole text and loads it as HTML into a form that the
 * dialog owns and deletes.
 */
#include "qt/transaction_desc_dialog.h"

#include "ui_transactiondescdialog.h"

#include "qt/desktop_helpers.h"
#include "qt/transaction_table_model.h"

#include <QModelIndex>

TransactionDescDialog::TransactionDescDialog(const QModelIndex& idx, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog)
{
    // Creates detailText, so it must run before the text is set.
    ui->setupUi(this);
    setStyleSheet(GUIUtil::loadStyleSheet());
    ui->detailText->setHtml(idx.data(TransactionTableModel::LongDescriptionRole).toString());
}

TransactionDescDialog::~TransactionDescDialog() { delete ui; }
