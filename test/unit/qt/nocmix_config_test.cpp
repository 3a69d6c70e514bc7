// The mixing preset dialog: each button stores its rounds and 1000 coins in the settings and the
// mixing client without telling the options model, confirms in the display unit and closes;
// closing it otherwise changes nothing. Also its grab "mixing-settings".
#include "qt_test_registry.h"

#include "modal_answer.h"
#include "screenshot.h"
#include "dialog_ground.h"

#include "qt/ferrox_units.h"
#include "qt/nocmix_config.h"
#include "qt/options_model.h"

#include "chainparams/chainparams.h"
#include "wallet/mixing_client_settings.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// U+2009, the thin space expected between groups of three digits in long amounts. The 1000 of the
// QVX row has four whole digits and is expected without it.
const QString THIN = QString(QChar(0x2009));

// Looks the button up by its object name. findChild() gives null for a name the form lacks, and
// the test uses the result at once, so the names in the data rows must match the form.
QPushButton* Button(const NocmixConfig& dialog, const QString& name)
{
    return dialog.findChild<QPushButton*>(name);
}

} // namespace

// The mixing settings are process-wide and outlive a test, so each test that reads them first sets
// its own starting values. The ground is declared before the dialog and so is destroyed after it,
// which keeps the model alive as long as the dialog uses it.
class NocmixConfigTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The unit is cast to int because Qt Test checks at run time that a streamed value has exactly
    // the type of its column.
    void presetsStoreAndConfirm_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QString>("confirmation");
        const QString rest = QStringLiteral(" rounds). You can change this at any time by opening Zorvane's "
                                            "configuration screen.");
        QTest::newRow("high, in QVX") << "buttonHigh" << "High Privacy" << int(FerroxUnits::QVX) << 8
                                      << "CloakPay was successfully set to high (1000.00000000 QVX and 8" + rest;
        // The stored amount stays 1000 whole coins; just the text follows the unit. 1000 coins
        // times 1000 is 1 000 000 mQVX, shown with five decimals.
        QTest::newRow("basic, in mQVX")
            << "buttonBasic" << "Basic Privacy" << int(FerroxUnits::mQVX) << 2
            << "CloakPay was successfully set to basic (1" + THIN + "000" + THIN + "000.00000 mQVX and 2" + rest;
        // At 100 000 000 pilts to a coin, 1000 coins make 100 000 000 000 pilts, with no decimals.
        QTest::newRow("maximum, in pilts")
            << "buttonMax" << "Maximum Privacy" << int(FerroxUnits::pilts) << 16
            << "CloakPay was successfully set to maximum (100" + THIN + "000" + THIN + "000" + THIN +
                   "000 pilts and 16" + rest;
    }

    void presetsStoreAndConfirm()
    {
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(int, unit);
        QFETCH(int, rounds);
        QFETCH(QString, confirmation);
        DialogGround ground;
        SelectParams("main"); // the units carry the main network's names
        ground.Options().setDisplayUnit(unit);
        // 5 rounds and amount 0 match no preset (2, 8 or 16 rounds, 1000 coins), so the values
        // read back later can only come from the click.
        mixingClientSettings.nRounds = 5;
        mixingClientSettings.nAmount = 0;
        QSignalSpy roundsChanged(&ground.Options(), &OptionsModel::cloakPayRoundsChanged);
        QSignalSpy amountChanged(&ground.Options(), &OptionsModel::cloakPaidAmountChanged);

        NocmixConfig dialog;
        dialog.setModel(&ground.Model());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        QCOMPARE(Button(dialog, button)->text(), text);
        SeenMessageBox seen;
        // Armed before the click, because the box is opened during click() and its contents are
        // compared as soon as that returns.
        AnswerNextMessageBox(seen, QMessageBox::Ok);
        Button(dialog, button)->click();

        QCOMPARE(seen.title, QStringLiteral("CloakPay Configuration"));
        QCOMPARE(seen.text, confirmation);
        QCOMPARE(seen.icon, QMessageBox::Information);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(OptionsGround::Stored(QStringLiteral("nCloakPayRounds")), QString::number(rounds));
        QCOMPARE(OptionsGround::Stored(QStringLiteral("nCloakPayAmount")), QStringLiteral("1000"));
        QCOMPARE(mixingClientSettings.nRounds.load(), rounds);
        QCOMPARE(mixingClientSettings.nAmount.load(), 1000);
        // Two counts can add up to 0 only if both are 0: the model announced neither value.
        QCOMPARE(roundsChanged.count() + amountChanged.count(), 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void closingChangesNothing()
    {
        DialogGround ground;
        mixingClientSettings.nRounds = 5;
        mixingClientSettings.nAmount = 0;
        // The whole store is compared, so a key that was added, changed or removed would show, not
        // just the two mixing keys.
        const QMap<QString, QString> before = OptionsGround::StoreSnapshot();
        NocmixConfig dialog;
        dialog.setModel(&ground.Model());
        dialog.show();
        QVERIFY(dialog.close());
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
        QCOMPARE(mixingClientSettings.nRounds.load(), 5);
        QCOMPARE(mixingClientSettings.nAmount.load(), 0);
    }

    void grab()
    {
        // No model is set here, and the size is read before show(), so it is the form's own size
        // and not one given by a window system.
        NocmixConfig dialog;
        QCOMPARE(dialog.size(), QSize(630, 307));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Configure CloakPay"));
        dialog.show();
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("mixing-settings")));
    }
};

ZORVANE_QT_TEST(NocmixConfigTests);
#include "nocmix_config_test.moc"
