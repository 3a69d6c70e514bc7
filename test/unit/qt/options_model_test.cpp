// The options model over a store of its own (the test process's temporary XDG_CONFIG_HOME).
#include "qt_test_registry.h"

#include "options_ground.h"

#include "qt/client_model.h"
#include "qt/desktop_helpers.h"
#include "qt/options_model.h"

#include "net/lookup.h"
#include "net/proxy.h"
#include "node/parameter_interaction.h"
#include "util/arguments.h"
#include "wallet/mixing_client_settings.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

QModelIndex Row(const OptionsModel& model, int row) { return model.index(row); }

QVariant Data(const OptionsModel& model, int row) { return model.data(Row(model, row), Qt::EditRole); }

// The fallback text tells an option that is absent from one set to an empty string, as -lang is in
// the first test.
std::string Arg(const std::string& option) { return GetArgString(option, "<unset>"); }

} // namespace

// QTest calls init before and cleanup after each test function, and around each row of a
// data-driven one, so no test sees the store or options of another. The models are locals of the
// test functions, so they are gone before cleanup destroys the ground.
class OptionsModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<OptionsGround> ground;

private Q_SLOTS:
    void init() { ground = std::make_unique<OptionsGround>(); }
    // The old ground has to go before init builds the next one. If init replaced a live ground,
    // the new constructor would run first and the old destructor after it, which would take away
    // the gateway factory just installed.
    void cleanup() { ground.reset(); }

    // Constructing the model is enough to fill an empty store and the option map; no row is
    // written here.
    void empty_store_is_seeded_and_mirrored_options_pushed()
    {
        OptionsModel model;
        const QMap<QString, QString> expected = {
            {"fHideTrayIcon", "false"},         {"fMinimizeToTray", "false"},
            {"fMinimizeOnClose", "false"},      {"nDisplayUnit", "0"},
            {"strThirdPartyTxUrls", ""},        {"theme", ""},
            {"fCoinControlFeatures", "false"},  {"digits", "2"},
            {"fShowMasternodesTab", "true"},    {"fShowAdvancedCPUI", "false"},
            {"fLowKeysWarning", "true"},        {"nDatabaseCache", "300"},
            {"nThreadsScriptVerif", "0"},       {"bSpendZeroConfChange", "true"},
            {"nCloakPayRounds", "2"},           {"nCloakPayAmount", "1000"},
            {"fCloakPayMultiSession", "false"}, {"fUseUPnP", "false"},
            {"fListen", "true"},                {"fUseProxy", "false"},
            {"addrProxy", "127.0.0.1:9050"},    {"fUseSeparateProxyTor", "false"},
            {"addrSeparateProxyTor", "127.0.0.1:9050"}, {"language", ""},
            {"fRestartRequired", "false"},
        };
        // Compares the whole map, so a key too many fails as well as a missing or different one. A
        // new seeded setting has to be added to the table above and to the key count in
        // reset_flag_starts_from_the_defaults.
        QCOMPARE(OptionsGround::StoreSnapshot(), expected);

        QCOMPARE(Arg("-dbcache"), std::string("300"));
        QCOMPARE(Arg("-par"), std::string("0"));
        // Flags reach the option map as 1 or 0, while the store's text for them is true or false.
        QCOMPARE(Arg("-spendzeroconfchange"), std::string("1"));
        QCOMPARE(Arg("-cloakpayrounds"), std::string("2"));
        QCOMPARE(Arg("-cloakpayamount"), std::string("1000"));
        QCOMPARE(Arg("-cloakpaymultisession"), std::string("0"));
        QCOMPARE(Arg("-upnp"), std::string("0"));
        QCOMPARE(Arg("-listen"), std::string("1"));
        // An empty language is still pushed: were the option absent, Arg would return its fallback
        // text.
        QCOMPARE(Arg("-lang"), std::string());
        // Both proxy addresses are seeded, but their use flags are false, so neither option is
        // set.
        QVERIFY(!IsArgSet("-proxy"));
        QVERIFY(!IsArgSet("-onion"));
        QCOMPARE(model.getOverriddenByCommandLine(), QString());
        QVERIFY(!model.isRestartRequired());
        QVERIFY(!model.resetSettings);
        // Valid rows run from 0 to 26; other_roles_and_rows_touch_nothing uses 27 as the first row
        // past the end.
        QCOMPARE(model.rowCount(), 27);
        QCOMPARE(Data(model, OptionsModel::ProxyPort), QVariant(QStringLiteral("9050")));
    }

    // An option set before the model is built wins over the stored value in the option map. It is
    // reported as overridden, and the store keeps its own value.
    void options_already_given_are_listed_and_kept()
    {
        OptionsGround::Store("nDatabaseCache", 300);
        OptionsGround::Store("nCloakPayRounds", 2);
        ForceSetArg("-dbcache", "100");
        ForceSetArg("-cloakpayrounds", "5");
        OptionsModel model;
        // Each entry ends with a space, the last one too, so the expected text needs its trailing
        // blank.
        QCOMPARE(model.getOverriddenByCommandLine(), QStringLiteral("-dbcache=100 -cloakpayrounds=5 "));
        QCOMPARE(Arg("-dbcache"), std::string("100"));
        QCOMPARE(OptionsGround::Stored("nDatabaseCache"), QStringLiteral("300"));
        // The mixing client follows the store, not the option: 2 rounds, although -cloakpayrounds
        // says 5.
        QCOMPARE(mixingClientSettings.nRounds.load(), 2);
    }

    void proxy_on_the_command_line_with_the_option_interactions()
    {
        ForceSetArg("-proxy", "10.1.2.3:9150");
        // Has to run before the model is built. Given -proxy, it sets -upnp=0 and -listen=0, and
        // the model then finds them already set and lists them as overridden instead of pushing
        // its stored values.
        InitParameterInteraction();
        OptionsModel model;
        QCOMPARE(model.getOverriddenByCommandLine(), QStringLiteral("-upnp=0 -listen=0 -proxy=10.1.2.3:9150 "));
        // The address from the command line is not copied into the store, which gets the usual
        // default.
        QCOMPARE(OptionsGround::Stored("addrProxy"), QStringLiteral("127.0.0.1:9050"));
        QVERIFY(!IsArgSet("-onion"));
    }

    // The separate Tor address is stored without its use flag, which is then seeded as false, so
    // only -proxy is pushed. The IPv6 brackets pass through unchanged.
    void stored_proxies_are_pushed_only_while_in_use()
    {
        OptionsGround::Store("fUseProxy", true);
        OptionsGround::Store("addrProxy", "[::1]:9050");
        OptionsGround::Store("addrSeparateProxyTor", "127.0.0.1:9150");
        OptionsModel model;
        QCOMPARE(Arg("-proxy"), std::string("[::1]:9050"));
        QVERIFY(!IsArgSet("-onion"));
    }

    // With no nCloakPayAmount stored, the older key's 500 is taken instead of the default 1000,
    // and it reaches the mixing client too. The older key is read, not removed.
    void older_mixing_amount_seeds_its_successor()
    {
        OptionsGround::Store("nAnonymizeMervoAmount", 500);
        OptionsModel model;
        QCOMPARE(OptionsGround::Stored("nCloakPayAmount"), QStringLiteral("500"));
        QCOMPARE(mixingClientSettings.nAmount.load(), 500);
        QCOMPARE(OptionsGround::Stored("nAnonymizeMervoAmount"), QStringLiteral("500"));
    }

    // Text that does not parse as the setting's type reads as the default, and loading does not
    // replace it in the store. The option map and the mixing client get the default, never the raw
    // text.
    void garbage_reads_as_defaults_and_stays_unwritten()
    {
        OptionsGround::Store("fHideTrayIcon", "abc");
        OptionsGround::Store("fShowMasternodesTab", "maybe");
        OptionsGround::Store("nDatabaseCache", "lots");
        OptionsGround::Store("nCloakPayRounds", "x");
        // Not a whole number, so the unit falls back to 0 instead of being cut to 2.
        OptionsGround::Store("nDisplayUnit", "2.5");
        OptionsGround::Store("fUseProxy", "yes please");
        // A bad older amount must not seed the new key: the client ends up with 1000.
        OptionsGround::Store("nAnonymizeMervoAmount", "half");
        OptionsModel model;
        QVERIFY(!model.getHideTrayIcon());
        QCOMPARE(Data(model, OptionsModel::ShowMasternodesTab), QVariant(true));
        QCOMPARE(Data(model, OptionsModel::DatabaseCache), QVariant(qint64(300)));
        QCOMPARE(Arg("-dbcache"), std::string("300"));
        QCOMPARE(mixingClientSettings.nRounds.load(), 2);
        QCOMPARE(mixingClientSettings.nAmount.load(), 1000);
        QCOMPARE(model.getDisplayUnit(), 0);
        // The unreadable use flag counts as false, so the seeded proxy address is not pushed.
        QVERIFY(!IsArgSet("-proxy"));
        QCOMPARE(OptionsGround::Stored("fHideTrayIcon"), QStringLiteral("abc"));
        QCOMPARE(OptionsGround::Stored("nDatabaseCache"), QStringLiteral("lots"));
    }

    // With the icon hidden there is no tray to minimise to, so the model reports the second flag
    // as off. Only the value in use changes; the stored choice stays true.
    void hidden_tray_icon_forces_minimise_to_tray_off()
    {
        OptionsGround::Store("fHideTrayIcon", true);
        OptionsGround::Store("fMinimizeToTray", true);
        OptionsModel model;
        QVERIFY(model.getHideTrayIcon());
        QVERIFY(!model.getMinimizeToTray());
        QCOMPARE(Data(model, OptionsModel::MinimizeToTray), QVariant(false));
        QCOMPARE(OptionsGround::Stored("fMinimizeToTray"), QStringLiteral("true"));
    }

    // Each table row names a model row, the value written to it, the store key behind it, the text
    // expected there and whether the write asks for a restart. The starting point is the seeded
    // defaults, so the "same" rows write a default back and expect no restart.
    void rows_write_and_flag_the_restart_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("restart");
        QTest::newRow("port changed") << int(OptionsModel::ProxyPort) << QVariant("9150") << "addrProxy"
                                      << "127.0.0.1:9150" << true;
        QTest::newRow("port same") << int(OptionsModel::ProxyPort) << QVariant("9050") << "addrProxy"
                                   << "127.0.0.1:9050" << false;
        // The stored form puts an IPv6 address in brackets, so that its own colons stay apart from
        // the one before the port.
        QTest::newRow("address to IPv6") << int(OptionsModel::ProxyIP) << QVariant("::1") << "addrProxy"
                                         << "[::1]:9050" << true;
        QTest::newRow("tor port") << int(OptionsModel::ProxyPortTor) << QVariant("9150") << "addrSeparateProxyTor"
                                  << "127.0.0.1:9150" << true;
        QTest::newRow("proxy use") << int(OptionsModel::ProxyUse) << QVariant(true) << "fUseProxy" << "true" << true;
        QTest::newRow("digits same") << int(OptionsModel::Digits) << QVariant("2") << "digits" << "2" << false;
        QTest::newRow("digits changed") << int(OptionsModel::Digits) << QVariant("4") << "digits" << "4" << true;
        // An invalid variant is stored as empty text, which equals the seeded theme and so is no
        // change.
        QTest::newRow("theme unselected") << int(OptionsModel::Theme) << QVariant() << "theme" << "" << false;
        // The value is an int while the row reads back as qint64; the same number in another width
        // must not count as a change.
        QTest::newRow("cache same width differs") << int(OptionsModel::DatabaseCache) << QVariant(300)
                                                  << "nDatabaseCache" << "300" << false;
        QTest::newRow("cache changed") << int(OptionsModel::DatabaseCache) << QVariant(500) << "nDatabaseCache"
                                       << "500" << true;
        QTest::newRow("threads") << int(OptionsModel::ThreadsScriptVerif) << QVariant(-2) << "nThreadsScriptVerif"
                                 << "-2" << true;
        QTest::newRow("listen same") << int(OptionsModel::Listen) << QVariant(true) << "fListen" << "true" << false;
        QTest::newRow("urls") << int(OptionsModel::ThirdPartyTxUrls) << QVariant("https://x/%s") << "strThirdPartyTxUrls"
                              << "https://x/%s" << true;
        QTest::newRow("low keys always") << int(OptionsModel::LowKeysWarning) << QVariant(true) << "fLowKeysWarning"
                                         << "true" << false;
        // A changed value without a restart, because the mixing client takes the new rounds at
        // once.
        QTest::newRow("rounds") << int(OptionsModel::CloakPayRounds) << QVariant(5) << "nCloakPayRounds" << "5" << false;
    }
    void rows_write_and_flag_the_restart()
    {
        QFETCH(int, row);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, restart);
        // A hand-edited flag reads as its default: a row that compares first leaves it alone, the
        // low-keys row writes without comparing.
        OptionsGround::Store("fLowKeysWarning", "garbage");
        OptionsModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(Row(model, row), value));
        // The view is told about each write, even one that leaves the value as it was, such as
        // "port same".
        QCOMPARE(changed.count(), 1);
        QCOMPARE(OptionsGround::Stored(key), stored);
        QCOMPARE(model.isRestartRequired(), restart);
        // Shows that writing one row does not rewrite the others: the unreadable flag survives
        // every write except the one to its own row.
        if (row != OptionsModel::LowKeysWarning) {
            QCOMPARE(OptionsGround::Stored("fLowKeysWarning"), QStringLiteral("garbage"));
        }
    }

    // These rows reach the running client through mixingClientSettings, so none of them asks for a
    // restart.
    void mixing_rows_change_the_client_at_once()
    {
        OptionsModel model;
        QSignalSpy rounds(&model, &OptionsModel::cloakPayRoundsChanged);
        QSignalSpy amount(&model, &OptionsModel::cloakPaidAmountChanged);
        model.setData(Row(model, OptionsModel::CloakPayRounds), 6);
        // A repeated value: 2 to 6 signals once, and 6 to 6 does not signal again.
        model.setData(Row(model, OptionsModel::CloakPayRounds), 6);
        QCOMPARE(mixingClientSettings.nRounds.load(), 6);
        QCOMPARE(rounds.count(), 1);
        model.setData(Row(model, OptionsModel::CloakPayAmount), 250);
        QCOMPARE(mixingClientSettings.nAmount.load(), 250);
        QCOMPARE(amount.count(), 1);
        model.setData(Row(model, OptionsModel::CloakPayMultiSession), true);
        QVERIFY(mixingClientSettings.fCloakPayMultiSession.load());
        QCOMPARE(OptionsGround::Stored("fCloakPayMultiSession"), QStringLiteral("true"));
        QVERIFY(!model.isRestartRequired());
    }

    void member_rows_signal_their_change()
    {
        OptionsModel model;
        QSignalSpy tray(&model, &OptionsModel::hideTrayIconChanged);
        QSignalSpy coinControl(&model, &OptionsModel::coinControlFeaturesChanged);
        QSignalSpy advanced(&model, &OptionsModel::advancedCPUIChanged);
        QSignalSpy unit(&model, &OptionsModel::displayUnitChanged);
        model.setData(Row(model, OptionsModel::HideTrayIcon), true);
        model.setData(Row(model, OptionsModel::CoinControlFeatures), true);
        model.setData(Row(model, OptionsModel::ShowAdvancedCPUI), true);
        model.setData(Row(model, OptionsModel::DisplayUnit), 2);
        // An invalid variant is ignored: the unit stays 2, and the signal count below stays 1.
        model.setDisplayUnit(QVariant());
        QCOMPARE(tray.count(), 1);
        QCOMPARE(tray.at(0).at(0), QVariant(true));
        QCOMPARE(coinControl.count(), 1);
        QCOMPARE(advanced.count(), 1);
        QCOMPARE(unit.count(), 1);
        QCOMPARE(unit.at(0).at(0), QVariant(2));
        QCOMPARE(model.getDisplayUnit(), 2);
        QCOMPARE(OptionsGround::Stored("nDisplayUnit"), QStringLiteral("2"));
        QVERIFY(model.getCoinControlFeatures());
        QVERIFY(!model.isRestartRequired());
    }

    // Reads outside the edit role or past the last row give an invalid variant. Writes of that
    // kind still return true and still emit dataChanged, so neither tells a caller that something
    // was stored; only the unchanged snapshot shows that nothing was.
    void other_roles_and_rows_touch_nothing()
    {
        OptionsModel model;
        const auto before = OptionsGround::StoreSnapshot();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.data(Row(model, OptionsModel::Digits), Qt::DisplayRole), QVariant());
        QCOMPARE(model.data(Row(model, 27), Qt::EditRole), QVariant());
        QVERIFY(model.setData(Row(model, OptionsModel::Digits), "5", Qt::DisplayRole));
        QVERIFY(model.setData(model.index(40), "5"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(OptionsGround::StoreSnapshot(), before);
    }

    // Columns are the stored text, the address and port read from it, and the text after the port
    // row is set to 9150. The last column shows that a write always produces the normal form,
    // whatever form was stored.
    void proxy_texts_split_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("afterPort9150");
        QTest::newRow("IPv4") << "127.0.0.1:9050" << "127.0.0.1" << "9050" << "127.0.0.1:9150";
        QTest::newRow("IPv6") << "[::1]:9050" << "::1" << "9050" << "[::1]:9150";
        // Without brackets the last colon splits: ::1:9050 gives ::1 and 9050, and the rewrite
        // adds the brackets.
        QTest::newRow("older IPv6 form") << "::1:9050" << "::1" << "9050" << "[::1]:9150";
        QTest::newRow("no port") << "127.0.0.1" << "127.0.0.1" << "" << "127.0.0.1:9150";
        // Colons inside brackets do not separate a port, so the port is empty rather than 1.
        QTest::newRow("bracketed, no port") << "[::1]" << "::1" << "" << "[::1]:9150";
        QTest::newRow("colon only") << ":" << "" << "" << ":9150";
        // A key that is present but empty is kept and not replaced by the default address, so the
        // rewrite has a port only.
        QTest::newRow("empty") << "" << "" << "" << ":9150";
        // Any address with a colon in it is bracketed on writing; it is not checked for being a
        // real IPv6 address.
        QTest::newRow("three parts") << "a:b:c" << "a:b" << "c" << "[a:b]:9150";
    }
    void proxy_texts_split()
    {
        QFETCH(QString, stored);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(QString, afterPort9150);
        OptionsGround::Store("addrSeparateProxyTor", stored);
        OptionsModel model;
        QCOMPARE(Data(model, OptionsModel::ProxyIPTor).toString(), address);
        QCOMPARE(Data(model, OptionsModel::ProxyPortTor).toString(), port);
        model.setData(Row(model, OptionsModel::ProxyPortTor), QStringLiteral("9150"));
        QCOMPARE(OptionsGround::Stored("addrSeparateProxyTor"), afterPort9150);
    }

    void upnp_row_starts_the_port_mapping_at_once()
    {
        OptionsModel model;
        model.setData(Row(model, OptionsModel::MapPortUPnP), true);
        QCOMPARE(OptionsGround::Stored("fUseUPnP"), QStringLiteral("true"));
        // The search runs on the port mapping thread, so the count has to be waited for; a plain
        // comparison could run before the thread gets there.
        QTRY_COMPARE(OptionsGround::gatewaySearches.load(), 1);
        // Switching the row off ends the mapping, again without a restart.
        model.setData(Row(model, OptionsModel::MapPortUPnP), false);
        QCOMPARE(Data(model, OptionsModel::MapPortUPnP), QVariant(false));
        QVERIFY(!model.isRestartRequired());
    }

    void proxy_settings_follow_the_node()
    {
        OptionsModel model;
        // Starts as an HTTP proxy to show that the call overwrites its argument even when it
        // returns false.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy);
        QVERIFY(!model.getProxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
        // Set after the model was built and without touching the store, so the answer must come
        // from the node's current proxy. The 9050 is only the fallback for an endpoint without a
        // port; here 9999 is given.
        QVERIFY(SetNetworkProxy(NET_IPV4, CProxySetting(ParseNumericEndpoint("10.0.0.7:9999", 9050))));
        QVERIFY(model.getProxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("10.0.0.7"));
        QCOMPARE(proxy.port(), quint16(9999));
    }

    // The autostart entry lives outside the store, so clearing the store alone would leave it
    // behind.
    void reset_empties_the_store_and_removes_the_autostart_entry()
    {
        OptionsModel model;
        QVERIFY(model.setData(Row(model, OptionsModel::StartAtStartup), true));
        QVERIFY(GUIUtil::getStartOnLogin());
        QCOMPARE(Data(model, OptionsModel::StartAtStartup), QVariant(true));
        // Neither this key nor the next is among those the model seeds, so their absence after
        // Reset shows that the whole store is emptied.
        OptionsGround::Store("strDataDir", "/somewhere");
        OptionsGround::Store("nWindowPos", QPoint(1, 2));
        model.Reset();
        QVERIFY(OptionsGround::StoreSnapshot().isEmpty());
        QVERIFY(!GUIUtil::getStartOnLogin());
        QVERIFY(model.resetSettings);
    }

    // The flag clears the store before anything is read from it: the stored true for the tray icon
    // has no effect and the data directory is gone. What remains are the 25 seeded keys, among
    // them a restart flag that is false again.
    void reset_flag_starts_from_the_defaults()
    {
        OptionsGround::Store("strDataDir", "/somewhere");
        OptionsGround::Store("fHideTrayIcon", true);
        OptionsGround::Store("fRestartRequired", true);
        OptionsModel model(nullptr, true);
        QVERIFY(model.resetSettings);
        QVERIFY(!model.getHideTrayIcon());
        QVERIFY(!OptionsGround::StoreSnapshot().contains("strDataDir"));
        QCOMPARE(OptionsGround::StoreSnapshot().size(), 25);
        QVERIFY(!model.isRestartRequired());
    }

    void client_model_hands_out_the_options_model()
    {
        OptionsModel options;
        // Declared after the options it points to, so it is destroyed before them.
        ClientModel client(&options);
        QCOMPARE(client.getOptionsModel(), &options);
    }
};

ZORVANE_QT_TEST(OptionsModelTests);
#include "options_model_test.moc"
