/*
 * Sends space and escape key presses to a CoinControlTreeWidget and checks the item states and
 * signals that follow. Space acts on the check box of the current item, while escape acts on the
 * parent, and just when that is a dialog. Signal spies do the counting, so they are created after
 * the set-up and before the keys.
 */
#include "qt_test_registry.h"

#include "qt/coin_control_tree_widget.h"

#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// QTreeWidgetItem is no QObject, so its pointer must be declared a metatype before QSignalSpy can
// record it as an argument of itemChanged.
Q_DECLARE_METATYPE(QTreeWidgetItem*)

class CoinControlTreeTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void space_cycles_partial_checked_unchecked()
    {
        CoinControlTreeWidget tree;
        tree.setColumnCount(2);
        QTreeWidgetItem* item = new QTreeWidgetItem(&tree);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::PartiallyChecked);
        qRegisterMetaType<QTreeWidgetItem*>();
        QSignalSpy changed(&tree, &QTreeWidget::itemChanged);
        // Without a current item space does nothing.
        tree.setCurrentItem(nullptr);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(item->checkState(0), Qt::PartiallyChecked);
        tree.setCurrentItem(item);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(item->checkState(0), Qt::Checked);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(item->checkState(0), Qt::Unchecked);
        // Two effective presses give two signals. The spy was created after the initial state was
        // set, so that change is not counted.
        QCOMPARE(changed.count(), 2);
    }

    void escape_accepts_a_dialog_parent_only()
    {
        QDialog dialog;
        CoinControlTreeWidget* tree = new CoinControlTreeWidget(&dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        QTest::keyClick(tree, Qt::Key_Escape);
        // Accepted first; the unaccepted key then reaches the dialog itself.
        QVERIFY(finished.count() >= 1);
        QCOMPARE(finished.at(0).at(0), QVariant(int(QDialog::Accepted)));
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!dialog.isVisible());

        QWidget window;
        // The parent here is a plain QWidget, which cannot be accepted, so escape must leave the
        // window open.
        CoinControlTreeWidget* plain = new CoinControlTreeWidget(&window);
        window.show();
        QTest::keyClick(plain, Qt::Key_Escape);
        QVERIFY(window.isVisible());
    }
};

ZORVANE_QT_TEST(CoinControlTreeTests);
#include "coin_control_tree_test.moc"
