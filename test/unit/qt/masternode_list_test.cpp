// The masternode page: the own table's rows for unknown and listed collaterals (one per alias),
// the full table's filter and its countdown, and the start buttons with their boxes, the unlock
// and the lock afterwards, on a real wallet and the list in process.
#include "qt_test_registry.h"

#include "masternode_ground.h"
#include "screenshot.h"

#include "qt/masternode_list.h"
#include "qt/masternode_list_cells.h"
#include "qt/wallet_model.h"

#include "masternode/masternode_config.h"
#include "masternode/masternode_entry.h"
#include "masternode/masternode_list_text.h"
#include "mining/masternode_mining_hooks.h"
#include "util/time.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

namespace {

// Encrypts the wallet and later unlocks it, so both uses must share this text.
const char* const PASSPHRASE = "masternode pass";

// A cell without an item reads as empty text, so the comparisons can't tell a missing item from a
// blank one.
QStringList RowTexts(const QTableWidget* table, int nRow)
{
    QStringList texts;
    for (int i = 0; i < table->columnCount(); i++) texts << (table->item(nRow, i) ? table->item(nRow, i)->text() : "");
    return texts;
}

// Adds the machine's offset from UTC, so the expected text holds in whatever time zone the test
// runs. The row of an unknown collateral is compared with an unshifted 1970-01-01 00:00 instead.
QString LocalTime(int64_t nTime)
{
    return QString::fromStdString(FormatDateTime("%Y-%m-%d %H:%M", nTime + LocalTimeOffsetSeconds()));
}

} // namespace

// Qt Test calls init and cleanup around each test function and each of its data rows, so conf
// entries, listed masternodes, the sync stage and the wallet start afresh every time. The slots
// ending in _data supply the rows for the function of the same name.
class MasternodeListTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The ground comes first because it clears the global lists and owns the wallet model the
        // page is given.
        ground = std::make_unique<MasternodeGround>();
        page = std::make_unique<MasternodeList>(nullptr);
        page->setWalletModel(&ground->Dialog().Model());
    }
    void cleanup()
    {
        // The page goes before the ground, as it was given a pointer to the ground's wallet model.
        page.reset();
        ground.reset();
        // Zero returns to the real clock, so the fixed time of the filter test doesn't leak into
        // later tests.
        SetMockTime(0);
    }

    void ownRowsShowTheListOrMissing()
    {
        const int64_t nNow = GetTimeSeconds();
        CPubKey pubKey;
        // Announced 3700 seconds ago and pinged 100 seconds ago, which leaves 3600 seconds of
        // activity, shown as 01h:00m:00s below.
        const COutPoint listed = ground->ListMasternode("5.6.7.8:19994", 70208, MASTERNODE_ENABLED, nNow - 3700,
                                                       nNow - 100, &pubKey);
        MasternodeGround::AddConfEntry("unknown", "1.2.3.4:19994", "key", MasternodeGround::UnknownOutpoint());
        MasternodeGround::AddConfEntry("listed", "9.9.9.9:19994", "key", listed);
        // A later entry of the same alias takes the row over.
        MasternodeGround::AddConfEntry("unknown", "1.2.3.5:19994", "key", MasternodeGround::UnknownOutpoint());
        // A malformed output index is skipped.
        masternodeConfFile.AddEntry("broken", "1.1.1.1:19994", "key", listed.hash.ToString(), "x");
        // Updating twice shows that a refresh reuses the rows. Four conf entries end as two rows:
        // the two named "unknown" share one and "broken" gets none.
        page->updateMyNodeList(true);
        page->updateMyNodeList(true);

        auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidgetMyMasternodes"));
        QCOMPARE(table->rowCount(), 2);
        QMap<QString, QStringList> rows;
        // Keyed by alias, so the checks don't depend on the order of the rows.
        for (int i = 0; i < table->rowCount(); i++) rows[table->item(i, 0)->text()] = RowTexts(table, i);
        QCOMPARE(rows.value(QStringLiteral("unknown")),
                 (QStringList{"unknown", "1.2.3.5:19994", "-1", "MISSING", "00m:00s", "1970-01-01 00:00", ""}));
        // Only the collateral key is filled in, and the expected payee text is built from it with
        // PayeeAddressText.
        CMasternodeInfo info;
        info.pubKeyCollateralAddress = pubKey;
        QCOMPARE(rows.value(QStringLiteral("listed")),
                 (QStringList{"listed", "5.6.7.8:19994", "70208", "ENABLED", "01h:00m:00s", LocalTime(nNow - 100),
                              QString::fromStdString(PayeeAddressText(info))}));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("secondsLabel"))->text(), QStringLiteral("0"));
        page->resize(900, 457);
        QVERIFY(SaveScreenshot(*page, QStringLiteral("masternode_list_own")));
    }

    void filterWaitsThreeSecondsAndMatchesCase()
    {
        const int64_t nNow = 2000000000;
        // The clock stands still from here on, so each countdown step happens only when the test
        // moves it.
        SetMockTime(nNow);
        // The second entry differs from the first in protocol and the third in state, so a filter
        // naming both values must leave just the first.
        ground->ListMasternode("1.2.3.4:19994", 70208, MASTERNODE_ENABLED, nNow - 50, nNow - 10);
        ground->ListMasternode("1.2.3.5:19994", 70209, MASTERNODE_ENABLED, nNow - 50, nNow - 10);
        ground->ListMasternode("1.2.3.6:19994", 70208, MASTERNODE_EXPIRED, nNow - 50, nNow - 10);
        auto* filter = page->findChild<QLineEdit*>(QStringLiteral("filterLineEdit"));
        auto* count = page->findChild<QLabel*>(QStringLiteral("countLabel"));
        auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidgetMasternodes"));

        filter->setText(QStringLiteral("70208 ENABLED"));
        QCOMPARE(count->text(), QStringLiteral("Please wait... 3"));
        // One second after the edit the label shows 3 - 1 = 2, and after two seconds 3 - 2 = 1;
        // the table is rebuilt at the third.
        for (int nSecond : {1, 2}) {
            SetMockTime(nNow + nSecond);
            page->updateNodeList();
            QCOMPARE(count->text(), QStringLiteral("Please wait... %1").arg(3 - nSecond));
        }
        SetMockTime(nNow + 3);
        page->updateNodeList();
        QCOMPARE(count->text(), QStringLiteral("1"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1.2.3.4:19994"));

        // Only the case of the state differs from the earlier filter, yet nothing matches. The
        // edit happens at nNow + 3, so its wait ends at nNow + 6.
        filter->setText(QStringLiteral("70208 enabled"));
        SetMockTime(nNow + 6);
        page->updateNodeList();
        QCOMPARE(count->text(), QStringLiteral("0"));

        filter->setText(QString());
        SetMockTime(nNow + 9);
        page->updateNodeList();
        QCOMPARE(count->text(), QStringLiteral("3"));
        // Without a filter edit the next rebuild waits 15 seconds.
        ground->ListMasternode("1.2.3.7:19994", 70208, MASTERNODE_ENABLED, nNow - 50, nNow - 10);
        // The last rebuild was at nNow + 9. At 23 only 14 seconds have passed and the old count
        // stays; at 24 the 15 seconds are full and the fourth entry appears.
        SetMockTime(nNow + 23);
        page->updateNodeList();
        QCOMPARE(count->text(), QStringLiteral("3"));
        SetMockTime(nNow + 24);
        page->updateNodeList();
        QCOMPARE(count->text(), QStringLiteral("4"));
    }

    void startMissingWaitsForTheList()
    {
        // Created before the click, because mouseClick returns only once the modal box has been
        // closed. The stage is still the initial one, and the single recorded window shows that no
        // confirmation comes first.
        ModalScript script({ModalScript::Press(QMessageBox::Ok)});
        QTest::mouseClick(Button("startMissingButton"), Qt::LeftButton);
        QCOMPARE(script.seen.size(), size_t{1});
        QCOMPARE(script.seen[0].title, QStringLiteral("Command is not available right now"));
        QCOMPARE(script.seen[0].text, QStringLiteral("You can't use this command until masternode list is synced"));
        QCOMPARE(script.seen[0].icon, QMessageBox::Critical);
    }

    void startAllWithoutEntriesLocksTheWallet_data()
    {
        QTest::addColumn<bool>("lockedBefore");
        QTest::newRow("unlocked before") << false;
        QTest::newRow("locked before") << true;
    }
    void startAllWithoutEntriesLocksTheWallet()
    {
        QFETCH(bool, lockedBefore);
        QVERIFY(ground->Dialog().Encrypt(PASSPHRASE));
        WalletModel& model = ground->Dialog().Model();
        // Encrypt leaves the wallet locked, so only the "unlocked before" row needs this step.
        if (!lockedBefore) QVERIFY(model.setWalletLocked(false, DialogGround::Secure(PASSPHRASE)));
        int nAsked = 0;
        // Plays the part of the passphrase dialog: the wallet is already unlocked when the signal
        // returns to its sender. A failing QVERIFY in here leaves only the lambda, and the test
        // function goes on.
        connect(&model, &WalletModel::requireUnlock, this, [&] {
            ++nAsked;
            QVERIFY(model.setWalletLocked(false, DialogGround::Secure(PASSPHRASE)));
        });
        ModalScript script({ModalScript::Press(QMessageBox::Yes), ModalScript::Press(QMessageBox::Ok)});
        QTest::mouseClick(Button("startAllButton"), Qt::LeftButton);
        QCOMPARE(nAsked, lockedBefore ? 1 : 0);
        QCOMPARE(script.seen.size(), size_t{2});
        QCOMPARE(script.seen[0].text, QStringLiteral("Are you sure you want to start ALL masternodes?"));
        // No conf entry was added, so all three counts are zero, but the confirmation and the
        // result box still appear.
        QCOMPARE(script.seen[1].text,
                 QStringLiteral("Successfully started 0 masternodes, failed to start 0, total 0"));
        QCOMPARE(script.seen[1].title, QString());
        // The same value cancelledUnlockStartsNothing expects from a wallet that is never
        // unlocked. Both rows must reach it, so a start also locks a wallet that was open before.
        QCOMPARE(ground->Dialog().LockState(), 1);
    }

    void failingAliasShowsTheBuildersText_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("error");
        // The braces turn the constant into a plain int, since a value's type has to match its
        // column's type exactly.
        QTest::newRow("list not synced") << int{MASTERNODE_SYNC_INITIAL}
                                         << "Sync in progress. Must wait until sync is complete to start Masternode";
        // The conf entry has the bad key in both rows. The first row still expects the sync
        // message, so the stage is checked before the key.
        QTest::newRow("bad key") << int{MASTERNODE_SYNC_FINISHED} << "Invalid masternode key notakey";
    }
    void failingAliasShowsTheBuildersText()
    {
        QFETCH(int, stage);
        QFETCH(QString, error);
        ground->SetSyncStage(stage);
        MasternodeGround::AddConfEntry("mn1", "1.2.3.4:19994", "notakey", MasternodeGround::UnknownOutpoint());
        // Puts the new conf entry into the table, which otherwise has no row to select.
        page->updateMyNodeList(true);
        auto* table = page->findChild<QTableWidget*>(QStringLiteral("tableWidgetMyMasternodes"));
        // The button follows the selection: disabled until a row is selected, enabled right after.
        QVERIFY(!Button("startButton")->isEnabled());
        table->selectRow(0);
        QVERIFY(Button("startButton")->isEnabled());

        ModalScript script({ModalScript::Press(QMessageBox::Yes), ModalScript::Press(QMessageBox::Ok)});
        QTest::mouseClick(Button("startButton"), Qt::LeftButton);
        QCOMPARE(script.seen.size(), size_t{2});
        QCOMPARE(script.seen[0].title, QStringLiteral("Confirm masternode start"));
        QCOMPARE(script.seen[0].text, QStringLiteral("Are you sure you want to start masternode mn1?"));
        QCOMPARE(script.seen[1].text,
                 "<center>Alias: mn1<br>Failed to start masternode.<br>Error: " + error + "</center>");
        // The failed start leaves the row as it was, since its outpoint is in no list.
        QCOMPARE(RowTexts(table, 0).at(3), QStringLiteral("MISSING"));
    }

    void cancelledUnlockStartsNothing()
    {
        QVERIFY(ground->Dialog().Encrypt(PASSPHRASE));
        int nAsked = 0;
        // Counts the request but leaves the wallet locked, which is what a cancelled passphrase
        // dialog amounts to.
        connect(&ground->Dialog().Model(), &WalletModel::requireUnlock, this, [&] { ++nAsked; });
        MasternodeGround::AddConfEntry("mn1", "1.2.3.4:19994", "notakey", MasternodeGround::UnknownOutpoint());
        // One answer is enough for the confirmation. A result box would still be recorded, make
        // the count 2 and fail the check below, so the count proves that nothing was started.
        ModalScript script({ModalScript::Press(QMessageBox::Yes)});
        QTest::mouseClick(Button("startAllButton"), Qt::LeftButton);
        QCOMPARE(nAsked, 1);
        QCOMPARE(script.seen.size(), size_t{1});
        QCOMPARE(ground->Dialog().LockState(), 1);
    }

private:
    // Finds the button by object name, so a name must match the page's exactly; an unknown one
    // gives null.
    QPushButton* Button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }

    // Declared before the page, so the page is destroyed first even if cleanup hasn't reset them.
    std::unique_ptr<MasternodeGround> ground;
    std::unique_ptr<MasternodeList> page;
};

ZORVANE_QT_TEST(MasternodeListTests);

#include "masternode_list_test.moc"
