// The masternode set-up wizard and its tool on a real wallet: what it writes to "zorvane.conf" and
// "masternode.conf" in each case, the collateral it finds or pays, the boxes that stop it, the
// address service over HTTPS on loopback, the refused addresses, the key-pool error and the
// removal.
#include "qt_test_registry.h"

#include "masternode_ground.h"
#include "stdout_capture.h"

#include "qt/ferrox_units.h"
#include "qt/masternode_list.h"
#include "qt/masternode_setup_tool.h"
#include "qt/wallet_model.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "chain/chain.h"
#include "primitives/coins.h"
#include "masternode/masternode_setup_files.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "script/standard.h"
#include "util/sync.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <string>

namespace {

constexpr CAmount QVX = PILTS_PER_COIN;
const QString KEY = QStringLiteral("[1-9A-HJ-NP-Za-km-z]{51}");

const QString SHUTDOWN_BUTTON = QStringLiteral("Shutdown wallet to setup masternode.");
// The collateral in the selected network's unit: "10000 tQVX" on regtest.
QString Collateral() { return QStringLiteral("10000 ") + FerroxUnits::name(FerroxUnits::QVX); }
// A function rather than a constant, because the unit's name depends on the selected network and a
// namespace constant would be built before a test has selected one.
QString NoCollateral()
{
    return "Error : Looks like you don't already have your " + Collateral() + " required to setup a Masternode...";
}
const QString IP_ERROR = QStringLiteral(
    "Error : can't get your external IP address.\nYou have to correct it manually in zorvane.conf and "
    "masternode.conf...");

// The address with the selected network's default port, which is the form the wizard is expected
// to write both in the options and in the "masternode.conf" entry.
std::string Endpoint(const std::string& ip) { return ip + ":" + std::to_string(Params().GetDefaultPort()); }

// The address goes into the JSON text unescaped, so a caller can pass a JSON escape and have the
// reader of the reply turn it into the real character.
LoopbackHttpsServer::Reply IpJson(const QByteArray& ip) { return JsonReply(200, "{\"ip\": \"" + ip + "\"}"); }

} // namespace

// Lets a reply travel through the QVariant-based test tables, as addColumn and QFETCH require of a
// type Qt does not know.
Q_DECLARE_METATYPE(LoopbackHttpsServer::Reply)

class MasternodeSetupTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each table row. The ground has to stand before the page, which is
    // handed a wallet model that the ground owns. The shutdown flag is a process-wide global, so
    // it is cleared first and a test that finds it set knows its own wizard run did it.
    void init()
    {
        fRequestShutdown = false;
        ground = std::make_unique<MasternodeGround>();
        page = std::make_unique<MasternodeList>(nullptr);
        page->setWalletModel(&ground->Dialog().Model());
        ownKey = ground->Dialog().Ground().AddKey();
    }
    // Takes things down in the reverse of their dependence: the page still points at the ground's
    // wallet model, so it goes first. Clearing the flag again keeps a requested shutdown from
    // reaching the test classes that run later in the same process.
    void cleanup()
    {
        page.reset();
        server.reset();
        ground.reset();
        fRequestShutdown = false;
    }

    void existingSetupOnlyShowsItsOptions()
    {
        // The key is as long as a real one, and the box must show it as 51 asterisks. The two
        // addresses differ in their port, 1 and 2, so that mixing up the two options would show in
        // the text.
        const std::string strKey(51, 'k');
        const std::string strOptions =
            "masternode=1\nexternalip=1.2.3.4:1\nmasternodeaddr=1.2.3.4:2\nmasternodeprivkey=" + strKey + "\n";
        MasternodeGround::WriteText(MasternodeGround::ConfigFileRead(), strOptions);
        MasternodeGround::WriteText(MasternodeGround::NetworkFile("masternode.conf"), "old");
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), size_t{1});
        QCOMPARE(seen[0].title, QStringLiteral("Zorvane masternode setup."));
        QCOMPARE(seen[0].text,
                 "You already have a Masternode :) \n\nParameters you have in your zorvane.conf file :\n"
                 "-masternode=1\n-externalip=1.2.3.4:1 \n-masternodeaddr=1.2.3.4:2\n-masternodeprivkey=" +
                     QString(51, '*') +
                     "\n\nPlease press \"Remove Masternode\" button first if you want to use the Masternode setup "
                     "tool.");
        // With all four options present the wizard stops at its first box: both files keep their
        // bytes, and no second options file appears in the network directory.
        QCOMPARE(MasternodeGround::ReadText(MasternodeGround::NetworkFile("masternode.conf")), std::string("old"));
        QCOMPARE(MasternodeGround::ReadText(MasternodeGround::ConfigFileRead()), strOptions);
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("zorvane.conf")));
    }

    // The question names the collateral in the network's own unit.
    void theQuestionNamesTheCollateralInTheNetworksUnit()
    {
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Cancel)});
        QCOMPARE(seen.size(), size_t{1});
        QCOMPARE(seen[0].text, "Do you really want to setup a Zorvane Masternode ?\n\nMasternodes are required to "
                               "have " + Collateral() + " collateral.\nYou must also have a dedicated IP.");
        // Spells the unit out, since Collateral() takes it from the same kind of lookup as the
        // page may use, and a wrong name there would pass the comparison above.
        QVERIFY(seen[0].text.contains(QStringLiteral("10000 tQVX")));
        QVERIFY(MasternodeGround::ReadText(MasternodeGround::ConfigFileRead()).empty());
    }

    // "Remove Masternode" is offered only while the files hold something it would remove, and
    // follows them as they change.
    void removalIsOfferedOnlyWithASetupToRemove()
    {
        QPushButton* remove = page->findChild<QPushButton*>("removeMasternodeButton");
        QVERIFY(!remove->isEnabled());
        {
            // An empty script still records and closes any window, so a box opened by clicking the
            // disabled button would be counted instead of blocking the test.
            ModalScript script({});
            QTest::mouseClick(remove, Qt::LeftButton);
            QCOMPARE(script.seen.size(), size_t{0});
        }
        const std::string conf = MasternodeGround::ConfigFileRead();
        const std::string masternodes = MasternodeGround::NetworkFile("masternode.conf");
        // The user's own lines may name masternodes: no option of the set-up's is there.
        MasternodeGround::WriteText(conf, "server=1\nrpcuser=masternodeadmin\n# masternode and externalip "
                                          "below\nwallet=masternode.dat\n#masternode=1\n");
        // A fixed wait, because the expected result is that nothing changes: QTRY_VERIFY would
        // succeed at once on a button that is still disabled, before the page had time to notice
        // the new file.
        QTest::qWait(1500);
        QVERIFY(!remove->isEnabled());
        // The file's existence is enough to offer the removal; it need not hold an entry.
        MasternodeGround::WriteText(masternodes, "");
        QTRY_VERIFY(remove->isEnabled());
        boost::filesystem::remove(masternodes);
        QTRY_VERIFY(!remove->isEnabled());
        // A single option of the set-up's is enough as well, this time with no "masternode.conf"
        // present.
        MasternodeGround::WriteText(conf, "server=1\nexternalip=1.2.3.4\n");
        QTRY_VERIFY(remove->isEnabled());
    }

    void partialOptionsAddTheMissingLinesAndStayWithoutCollateral()
    {
        MasternodeGround::WriteText(MasternodeGround::ConfigFileRead(), "masternode=1\nexternalip=5.6.7.8:1\n");
        Serve(IpJson("1.2.3.4"));
        // Only the question needs an answer. The two message boxes after it are beyond the script,
        // which records and closes them.
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Yes)});
        // Nothing to pay with: the preparation's message, then the missing collateral.
        QCOMPARE(seen.size(), size_t{3});
        // Compares the opening words only, cut inside "Masternode"; the full question is checked
        // in theQuestionNamesTheCollateralInTheNetworksUnit.
        QCOMPARE(seen[0].text.left(45), QStringLiteral("Do you really want to setup a Zorvane Masternode ?").left(45));
        QCOMPARE(seen[1].title, QStringLiteral("Zorvane"));
        QCOMPARE(seen[1].text, QStringLiteral("Error with transaction : The amount exceeds your balance."));
        QCOMPARE(seen[2].text, NoCollateral());
        // Each added option begins with a newline instead of ending with one. The old text ends in
        // a newline already, hence the blank line before masternodeprivkey and no newline after
        // masternodeaddr.
        const QString written =
            QString::fromStdString(MasternodeGround::ReadText(MasternodeGround::ConfigFileRead()));
        // The missing options follow the ones already there, in the file the node reads.
        QVERIFY2(QRegularExpression("^masternode=1\\nexternalip=5\\.6\\.7\\.8:1\\n\\nmasternodeprivkey=" + KEY +
                                    "\\nmasternodeaddr=" +
                                    QRegularExpression::escape(QString::fromStdString(Endpoint("1.2.3.4"))) + "$")
                     .match(written)
                     .hasMatch(),
                 qPrintable(written));
        // Without a collateral there is no outpoint to name in an entry, so the wizard stops after
        // the options and asks for no shutdown.
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
        QVERIFY(!fRequestShutdown);
    }

    void collateralInTheWalletIsUsedWithoutPaying()
    {
        // Exactly the collateral amount in one output, number 0 of its transaction, which is the
        // outpoint the entry must name.
        const CWalletTx& wtx = Fund(MASTERNODE_COLLATERAL);
        Serve(IpJson("1.2.3.4"));
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Yes), ModalScript::PressOnly()});
        QCOMPARE(seen.size(), size_t{2});
        QCOMPARE(seen[1].buttons, QStringList{SHUTDOWN_BUTTON});
        QVERIFY(seen[1].text.startsWith("Your Zorvane Masternode was successfully created !"));
        // Still just the funding transaction: a payment made by the wizard would have added a
        // second one to the wallet.
        QCOMPARE(ground->Dialog().Wallet().mapWallet.size(), size_t{1});
        CheckWritten(wtx.GetHash().ToString(), 0);
        QVERIFY(fRequestShutdown);
    }

    void fundedWalletPaysThenWritesAndResends()
    {
        // The chain state holds the funding coin, so that the pool takes the payment.
        const CWalletTx& funding = Fund(10005 * QVX);
        // The cache made below keeps a pointer to this view, so the view is declared first and
        // outlives it.
        CCoinsView emptyView;
        std::unique_ptr<CCoinsViewCache> savedCoins = std::move(pcoinsTip);
        pcoinsTip = std::make_unique<CCoinsViewCache>(&emptyView);
        pcoinsTip->AddCoin(COutPoint(funding.GetHash(), 0), Coin(funding.vout[0], 1, false), false);
        pcoinsTip->SetBestBlock(ground->Dialog().Ground().Blocks().back()->GetBlockHash());
        // A failing QCOMPARE returns from the test at once, so the globals are put back by a
        // destructor. The pool is emptied before the coins it was checked against are replaced.
        // Being declared last of the three, this object is destroyed first, which drops the test's
        // cache while emptyView still exists.
        struct Restore {
            std::unique_ptr<CCoinsViewCache>& saved;
            ~Restore()
            {
                mempool.Clear();
                pcoinsTip = std::move(saved);
            }
        } restore{savedCoins};
        // The test expects the payment to be relayed as well as stored, which the "Relaying wtx"
        // line in the log shows at the end.
        ground->Dialog().Wallet().SetBroadcastTransactions(true);
        Serve(IpJson("1.2.3.4"));
        fPrintToConsole = true;
        std::vector<SeenModal> seen;
        // The log has to go to the console for the capture to see it. The wizard's result is
        // carried out through seen, and console logging is switched off again before the first
        // check that could leave the test.
        const QByteArray logged = CapturedStdout(
            [&] { seen = RunWizard({ModalScript::Press(QMessageBox::Yes), ModalScript::PressOnly()}); });
        fPrintToConsole = false;
        QCOMPARE(seen.size(), size_t{2});
        QCOMPARE(seen[1].buttons, QStringList{SHUTDOWN_BUTTON});
        // The wallet's own search for collateral outputs gives the transaction hash and the output
        // index as strings. The index is not assumed to be 0, since the payment may also have a
        // change output.
        const auto vecOutputs = ListCollateralOutputs();
        QCOMPARE(vecOutputs.size(), size_t{1});
        CheckWritten(vecOutputs[0].first, std::stoi(vecOutputs[0].second));
        // The payment went to the wallet's own "Masternode payment" address.
        CWallet& wallet = ground->Dialog().Wallet();
        const CWalletTx& payment = wallet.mapWallet.at(uint256S(vecOutputs[0].first));
        CTxDestination dest;
        QVERIFY(ExtractDestination(payment.vout.at(std::stoi(vecOutputs[0].second)).scriptPubKey, dest));
        LOCK(wallet.cs_wallet);
        QCOMPARE(wallet.mapAddressBook.at(dest).strLabel, std::string("Masternode payment"));
        QVERIFY2(logged.contains(QByteArray("Relaying wtx ") + vecOutputs[0].first.c_str()), logged.constData());
        QVERIFY(fRequestShutdown);
    }

    // The options are written before the question about the old file, so refusing to replace it
    // leaves them in place. Four options, each starting with a newline, give the four newlines
    // counted below.
    void keepingTheOldFileStops()
    {
        Fund(MASTERNODE_COLLATERAL);
        MasternodeGround::WriteText(MasternodeGround::NetworkFile("masternode.conf"), "old");
        Serve(IpJson("1.2.3.4"));
        const std::vector<SeenModal> seen =
            RunWizard({ModalScript::Press(QMessageBox::Yes), ModalScript::Press(QMessageBox::Cancel),
                       ModalScript::Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), size_t{3});
        QCOMPARE(seen[1].text, QStringLiteral("Do you want to override your existing masternode.conf file ?"));
        QCOMPARE(seen[2].text, QStringLiteral("Error : Your masternode.conf file was not setup correctly. Please "
                                              "override your existing file."));
        QCOMPARE(MasternodeGround::ReadText(MasternodeGround::NetworkFile("masternode.conf")), std::string("old"));
        // The options stay.
        QCOMPARE(QString::fromStdString(MasternodeGround::ReadText(MasternodeGround::ConfigFileRead()))
                     .count(QLatin1Char('\n')),
                 4);
        QVERIFY(!fRequestShutdown);
    }

    // The columns give the service's reply, whether an error box appears, whether the user is then
    // asked to type an address, and the text the tool returns. That text is returned as typed,
    // even when it is no address: the word "typed" comes back unchanged.
    void addressService_data()
    {
        QTest::addColumn<LoopbackHttpsServer::Reply>("answer");
        QTest::addColumn<bool>("errorShown");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("address");
        QTest::newRow("json") << IpJson("1.2.3.4") << false << false << "1.2.3.4";
        QTest::newRow("no ip member") << JsonReply(200, "{\"address\": \"1.2.3.4\"}") << false << true << "typed";
        QTest::newRow("not json") << JsonReply(200, "1.2.3.4") << false << true << "typed";
        // A failed status shows the error box before the question. The replies with status 200 but
        // no usable address, and the silence, lead to the question directly.
        QTest::newRow("server error") << JsonReply(500, "{}") << true << true << "typed";
        QTest::newRow("silence") << Silence() << false << true << "typed";
    }
    void addressService()
    {
        QFETCH(LoopbackHttpsServer::Reply, answer);
        QFETCH(bool, errorShown);
        QFETCH(bool, asked);
        QFETCH(QString, address);
        Serve(answer);
        MasternodeSetupTool tool;
        tool.setParentList(page.get());
        std::vector<ModalScript::Answer> answers;
        // Answers are used in the order the windows open, and the error box comes before the input
        // dialog. In the "json" row no window opens and the typed answer stays unused.
        if (errorShown) answers.push_back(ModalScript::Press(QMessageBox::Ok));
        answers.push_back(ModalScript::Type("typed"));
        ModalScript script(answers);
        QElapsedTimer elapsed;
        elapsed.start();
        const QString result = tool.checkExternalIp();
        QCOMPARE(result, address);
        // One request even when it fails: the tool turns to the user rather than asking the
        // service again.
        QCOMPARE(server->requests().size(), 1);
        QCOMPARE(server->requests()[0].method, QByteArray("GET"));
        QCOMPARE(server->requests()[0].path, QByteArray("/?format=json"));
        const std::vector<SeenModal>& seen = script.seen;
        QCOMPARE(seen.size(), size_t((errorShown ? 1 : 0) + (asked ? 1 : 0)));
        if (errorShown) QCOMPARE(seen[0].text, IP_ERROR);
        if (asked) {
            QCOMPARE(seen.back().title, QStringLiteral("What is your public IP address?"));
            QVERIFY(
                seen.back().text.startsWith("We need your external IP address (format : x.x.x.x),\nYou can go on "));
            QVERIFY(seen.back().input);
        }
        // With no reply the tool must have waited at least a second before turning to the user, so
        // a request given up at once does not pass.
        if (answer.silent) QVERIFY(elapsed.elapsed() >= 1000);
    }

    // A newline inside an address would start a new line in the options file, here a blocknotify
    // option. The rows bring one in both from the service and from the user, and add an address
    // that is too short and a cancelled dialog. A null typed text stands for cancelling, a null
    // refused text for no error box.
    void refusedAddressesWriteNothing_data()
    {
        QTest::addColumn<LoopbackHttpsServer::Reply>("answer");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused");
        // The doubled backslash puts the two characters \n into the JSON string, and reading the
        // JSON makes them a real newline, as the refused text shows.
        QTest::newRow("found with an option") << IpJson("1.2.3.4\\nblocknotify=x") << QString()
                                              << "1.2.3.4\nblocknotify=x";
        QTest::newRow("typed with an option") << JsonReply(200, "{}") << "1.2.3.4\nblocknotify=x"
                                              << "1.2.3.4\nblocknotify=x";
        QTest::newRow("three parts") << JsonReply(200, "{}") << "1.2.3" << "1.2.3";
        QTest::newRow("cancelled") << JsonReply(200, "{}") << QString() << QString();
    }
    void refusedAddressesWriteNothing()
    {
        QFETCH(LoopbackHttpsServer::Reply, answer);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        Fund(MASTERNODE_COLLATERAL);
        Serve(answer);
        // A reply body of "{}" holds no address, so these are the rows in which the user is asked
        // for one.
        const bool fAsked = answer.body == "{}";
        std::vector<ModalScript::Answer> answers = {ModalScript::Press(QMessageBox::Yes)};
        if (fAsked) answers.push_back(typed.isNull() ? ModalScript::Cancel() : ModalScript::Type(typed));
        answers.push_back(ModalScript::Press(QMessageBox::Ok));
        const std::vector<SeenModal> seen = RunWizard(answers);
        // Cancelling ends the wizard quietly after the question and the input dialog, two windows.
        // A refused address adds the error box: three windows when it was typed, two when the
        // service gave it.
        if (refused.isNull()) {
            QCOMPARE(seen.size(), size_t{2});
        } else {
            QCOMPARE(seen.size(), size_t(fAsked ? 3 : 2));
            QCOMPARE(seen.back().title, QStringLiteral("Zorvane"));
            QCOMPARE(seen.back().text, "Invalid IP address: " + refused);
        }
        // The wallet does hold the collateral, so the address is the only thing that stops the
        // set-up, and it does so before either file is touched.
        QVERIFY(MasternodeGround::ReadText(MasternodeGround::ConfigFileRead()).empty());
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
    }

    // The wallet holds enough to pay, but no single output of the collateral amount, so the wizard
    // needs a new key for the payment address. Encrypting the wallet and emptying its key pool
    // makes that step fail.
    void lockedEmptyKeyPoolShowsTheErrorWithoutQuitting()
    {
        Fund(10005 * QVX);
        CWallet& wallet = ground->Dialog().Wallet();
        QVERIFY(ground->Dialog().Encrypt("pass"));
        CPubKey key;
        // Takes keys out until the pool gives none. The limit of 1000 keeps the loop finite if the
        // pool were still being refilled, and the check after it then fails.
        for (int i = 0; i < 1000 && wallet.GetKeyFromPool(key, false); i++) {
        }
        QVERIFY(!wallet.GetKeyFromPool(key, false));
        Serve(IpJson("1.2.3.4"));
        const std::vector<SeenModal> seen =
            RunWizard({ModalScript::Press(QMessageBox::Yes), ModalScript::Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), size_t{2});
        QCOMPARE(seen[1].title, QStringLiteral("Zorvane"));
        QCOMPARE(seen[1].text, QStringLiteral("Error: Keypool ran out, please call keypoolrefill first"));
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
        QVERIFY(!fRequestShutdown);
    }

    void failedWriteShowsItsReason()
    {
        Fund(MASTERNODE_COLLATERAL);
        // A directory where the options file should be: neither read nor written, and said so before the
        // question.
        QVERIFY(boost::filesystem::create_directory(MasternodeGround::ConfigFileRead()));
        Serve(IpJson("1.2.3.4"));
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), size_t{1});
        QCOMPARE(seen[0].title, QStringLiteral("Zorvane"));
        // Either message will do here, since a directory can be noticed on reading or on writing;
        // the file's name at the end is what matters.
        QVERIFY2(QRegularExpression("^Failed to (read|write) .*zorvane\\.conf$").match(seen[0].text).hasMatch(),
                 qPrintable(seen[0].text));
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
        QVERIFY(!fRequestShutdown);
    }

    // A file whose read fails is not written over with what was read of it.
    void unreadableOptionsFileStaysAsItWas()
    {
        Fund(MASTERNODE_COLLATERAL);
        // Reading this file fails with EIO at its first byte.
        const std::string conf = MasternodeGround::ConfigFileRead();
        // Nothing may be at that path when the link is made, or creating it fails; removing a file
        // that is not there does no harm.
        boost::filesystem::remove(conf);
        boost::filesystem::create_symlink("/proc/self/mem", conf);
        Serve(IpJson("1.2.3.4"));
        const std::vector<SeenModal> seen = RunWizard({ModalScript::Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), size_t{1});
        QCOMPARE(seen[0].text, QString::fromStdString("Failed to read " + conf));
        // Checks the link itself and not what it points to: a new file renamed over this path
        // would have turned the link into an ordinary file.
        QVERIFY(boost::filesystem::is_symlink(conf));
        QCOMPARE(boost::filesystem::read_symlink(conf).string(), std::string("/proc/self/mem"));
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
        QVERIFY(!fRequestShutdown);
    }

    // Only the lines that set the options masternode and externalip may go. The user name that
    // contains "masternode", the comment that mentions it and the blank line all stay, in their
    // old order.
    void removalKeepsOtherLines()
    {
        const std::string conf = MasternodeGround::ConfigFileRead();
        MasternodeGround::WriteText(conf, "server=1\nmasternode=1\nrpcuser=masternodeadmin\n\n# my masternode\n"
                                          "externalip=1.2.3.4\nrpcport=5\n");
        MasternodeGround::WriteText(MasternodeGround::NetworkFile("masternode.conf"), "x");
        // The page notices the written files after a delay, and a click on a button that is still
        // disabled would do nothing.
        QTRY_VERIFY(page->findChild<QPushButton*>("removeMasternodeButton")->isEnabled());
        {
            // The block ends this script before the next one starts, so that two timers never
            // compete to answer the same window.
            ModalScript script({ModalScript::Press(QMessageBox::Cancel)});
            QTest::mouseClick(page->findChild<QPushButton*>("removeMasternodeButton"), Qt::LeftButton);
            QCOMPARE(script.seen.size(), size_t{1});
            QVERIFY(!fRequestShutdown);
        }
        ModalScript script({ModalScript::Press(QMessageBox::Yes)});
        QTest::mouseClick(page->findChild<QPushButton*>("removeMasternodeButton"), Qt::LeftButton);
        QCOMPARE(script.seen.size(), size_t{1});
        QCOMPARE(script.seen[0].text,
                 QStringLiteral("You are about to delete your zorvane.conf and masternode.conf files."));
        QCOMPARE(MasternodeGround::ReadText(conf),
                 std::string("server=1\nrpcuser=masternodeadmin\n\n# my masternode\nrpcport=5\n"));
        QVERIFY(!MasternodeGround::Exists(MasternodeGround::NetworkFile("masternode.conf")));
        QVERIFY(fRequestShutdown);
    }

private:
    // A confirmed payment of amount to a key of the wallet.
    const CWalletTx& Fund(CAmount amount)
    {
        // Pays to the key that init() added to the wallet, so the wallet counts the output as its
        // own.
        return ground->Dialog().Ground().Receive(WalletGround::ScriptOf(ownKey), amount);
    }

    // Has to run before the wizard or the tool asks for the address. The member keeps the server
    // alive until cleanup().
    void Serve(const LoopbackHttpsServer::Reply& reply) { server = std::make_unique<AddressServiceStub>(reply); }

    // The click returns only when the wizard has finished, because its modal windows run inside
    // it. The script must therefore exist beforehand and answers from its timer meanwhile. The
    // list is returned as a copy, since the script ends with this function.
    std::vector<SeenModal> RunWizard(std::vector<ModalScript::Answer> answers)
    {
        ModalScript script(std::move(answers));
        QTest::mouseClick(page->findChild<QPushButton*>("setupMasternodeButton"), Qt::LeftButton);
        return script.seen;
    }

    // "masternode.conf" holds one entry for the collateral, "zorvane.conf" the four options.
    void CheckWritten(const std::string& strTxHash, int nIndex)
    {
        // The private key is new on each run, so it cannot be compared with a fixed text. The
        // pattern captures it from the entry as group 1, and the options must then hold the same
        // key. A failed check leaves only this helper: the test is marked as failed, but its
        // caller goes on.
        const std::string strEndpoint = Endpoint("1.2.3.4");
        const QString entry =
            QString::fromStdString(MasternodeGround::ReadText(MasternodeGround::NetworkFile("masternode.conf")));
        const QString expected = "^\\nMasternode " + QRegularExpression::escape(QString::fromStdString(strEndpoint)) +
                                 " (" + KEY + ") " + QString::fromStdString(strTxHash) + " " + QString::number(nIndex) +
                                 "$";
        const QRegularExpressionMatch match = QRegularExpression(expected).match(entry);
        QVERIFY2(match.hasMatch(), qPrintable(entry));
        const std::string options = MasternodeGround::ReadText(MasternodeGround::ConfigFileRead());
        QCOMPARE(options, "\nmasternode=1\nmasternodeprivkey=" + match.captured(1).toStdString() + "\nexternalip=" +
                              strEndpoint + "\nmasternodeaddr=" + strEndpoint);
    }

    std::unique_ptr<MasternodeGround> ground;
    std::unique_ptr<MasternodeList> page;
    std::unique_ptr<AddressServiceStub> server;
    CKey ownKey;
};

ZORVANE_QT_TEST(MasternodeSetupTests);

#include "masternode_setup_test.moc"
