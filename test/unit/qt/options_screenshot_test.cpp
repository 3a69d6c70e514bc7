// Grabs of the options dialog's five tabs and of an amount field, under a real display server.
#include "qt_test_registry.h"

#include "options_ground.h"
#include "screenshot.h"

#include "qt/amount_field.h"
#include "qt/ferrox_units.h"
#include "qt/options_dialog.h"
#include "qt/options_model.h"

#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

// Saves pictures without judging their content: a test fails when its window is not exposed, a
// picture cannot be saved or the number of tabs is not the expected one.
class OptionsScreenshotTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void optionsTabs()
    {
        // Declared first so that it is destroyed last, after the dialog and the model. The
        // pictures show the default settings, not ones left in the store.
        OptionsGround ground;
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&model);
        dialog.show();
        // Grabbing before the window is exposed could catch it unpainted.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTabWidget* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        const QStringList views = {"options-main", "options-wallet", "options-network", "options-window",
                                   "options-display"};
        // The names are looked up by tab position, so a differing count has to stop the test
        // before the loop.
        QCOMPARE(tabs->count(), views.size());
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY(SaveScreenshot(dialog, views[i]));
        }
    }

    void amountField()
    {
        QWidget view;
        // The layout and the fields are children of the view, which deletes them.
        QVBoxLayout* layout = new QVBoxLayout(&view);
        FerroxAmountField* coins = new FerroxAmountField(&view);
        coins->setValue(150000000);
        FerroxAmountField* milli = new FerroxAmountField(&view);
        milli->setDisplayUnit(FerroxUnits::mQVX);
        milli->setValue(123456789012);
        FerroxAmountField* invalid = new FerroxAmountField(&view);
        invalid->setValid(false);
        layout->addWidget(coins);
        layout->addWidget(milli);
        layout->addWidget(invalid);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(SaveScreenshot(view, QStringLiteral("amount-field")));
    }
};

ZORVANE_QT_TEST(OptionsScreenshotTests);
#include "options_screenshot_test.moc"
