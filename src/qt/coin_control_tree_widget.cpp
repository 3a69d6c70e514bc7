#include "qt/coin_control_tree_widget.h"

#include <QDialog>
#include <QKeyEvent>

CoinControlTreeWidget::CoinControlTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void CoinControlTreeWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        if (QTreeWidgetItem* item = currentItem()) {
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    } else if (event->key() == Qt::Key_Escape) {
        event->ignore();
        // Only a dialog can be finished; in any other parent Escape does nothing here.
        if (QDialog* dialog = qobject_cast<QDialog*>(parentWidget())) dialog->done(QDialog::Accepted);
    } else {
        QTreeWidget::keyPressEvent(event);
    }
}
