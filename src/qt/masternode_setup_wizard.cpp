// The set-up wizard of the masternode page, which turns this wallet into a masternode (the
// options in "zorvane.conf", the collateral, "masternode.conf") and asks the program to stop so
// that the next start runs it, and the removal that undoes it.
#include "qt/masternode_list.h"

#include "qt/ferrox_units.h"
#include "qt/masternode_setup_tool.h"
#include "qt/wallet_model.h"

#include "ui_masternodelist.h"

#include "chain/chainstate_globals.h"
#include "masternode/masternode_setup_files.h"
#include "net/connman.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/time.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <utility>
#include <vector>

namespace {

// Not a constant, because tr has to look the title up at run time, once the translators are
// installed.
QString SetupTitle() { return MasternodeList::tr("Zorvane masternode setup."); }

// Whether the path is taken at all. symlink_status does not follow links, so a dangling link
// counts as a file. The error_code overload does not throw, and a status that cannot be read
// differs from file_not_found and so counts as present too: in doubt the user is asked before
// anything is overwritten.
bool AnyFileAt(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    return boost::filesystem::symlink_status(path, ec).type() != boost::filesystem::file_not_found;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// "10000 QVX" in the selected network's unit name.
QString CollateralText()
{
    // Integer division gives whole coins; a fraction of a coin would be dropped.
    return QString::number(MASTERNODE_COLLATERAL / PILTS_PER_COIN) + QLatin1Char(' ') +
           FerroxUnits::name(FerroxUnits::QVX);
}

} // namespace

void MasternodeList::on_setupMasternodeButton_clicked()
{
    if (!walletModel || !pwalletMain) return;
    std::string strReadError;
    if (!ReadSetupOptions(strReadError)) {
        notifyUser(QStringLiteral("%1"), Text(strReadError));
        return;
    }
    setupTool->setParentList(this);

    const std::string strMasternode = GetArgOrEmpty("-masternode");
    const std::string strExternalIp = GetArgOrEmpty("-externalip");
    const std::string strMasternodeAddr = GetArgOrEmpty("-masternodeaddr");
    const std::string strPrivKey = GetArgOrEmpty("-masternodeprivkey");
    const std::string strNewKey = MakeMasternodeKeyText();
    const bool fConfExisted = AnyFileAt(GetMasternodeConfigFilePath());

    if (!strMasternode.empty() && !strExternalIp.empty() && !strMasternodeAddr.empty() && !strPrivKey.empty() &&
        fConfExisted) {
        QMessageBox::information(
            this, SetupTitle(),
            tr("You already have a Masternode :) \n\nParameters you have in your zorvane.conf file :\n"
                        "-masternode=%1\n-externalip=%2 \n-masternodeaddr=%3\n-masternodeprivkey=%4\n\nPlease press "
                        "\"Remove Masternode\" button first if you want to use the Masternode setup tool.")
                .arg(Text(strMasternode), Text(strExternalIp), Text(strMasternodeAddr),
                     QString(static_cast<int>(strPrivKey.size()), QLatin1Char('*'))),
            QMessageBox::Ok);
        return;
    }
    if (QMessageBox::question(
            this, SetupTitle(),
            tr("Do you really want to setup a Zorvane Masternode ?\n\nMasternodes are "
               "required to have %1 collateral.\nYou must also have a dedicated IP.")
                .arg(CollateralText()),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes) {
        return;
    }

    const QString strAddress = setupTool->checkExternalIp();
    if (strAddress.isEmpty()) return;
    // The text goes into the configuration file: only a numeric address may pass.
    std::string strEndpoint;
    std::string strError;
    if (!SetupEndpointText(strAddress.toStdString(), strEndpoint, strError)) {
        notifyUser(QStringLiteral("%1"), Text(strError));
        return;
    }

    // Each option only when it has no value yet; the lines stay when a later step stops.
    std::string strKey = strPrivKey;
    for (const auto& line : SetupOptionLines(strNewKey, strEndpoint)) {
        if (!GetArgOrEmpty("-" + line.first).empty()) continue;
        if (!AppendConfigLine(line.second, strError)) {
            notifyUser(QStringLiteral("%1"), Text(strError));
            return;
        }
    }
    if (strKey.empty()) strKey = strNewKey;
    finishSetup(strEndpoint, strKey, fConfExisted);
}

// Needs a collateral output before it touches masternode.conf, and asks for the shutdown only
// after that file was written.
void MasternodeList::finishSetup(const std::string& strEndpoint, std::string strKey, bool fConfExisted)
{
    std::vector<std::pair<std::string, std::string>> vecOutputs = ListCollateralOutputs();
    if (vecOutputs.empty()) {
        // The outputs are listed again because the payment should have added one. A payment that
        // failed in preparation also returns true; the list then stays empty and the message below
        // ends the wizard.
        if (!setupTool->payCollateral(walletModel)) return;
        vecOutputs = ListCollateralOutputs();
    }
    if (vecOutputs.empty()) {
        QMessageBox::information(
            this, SetupTitle(),
            tr("Error : Looks like you don't already have your %1 required to setup a Masternode...")
                .arg(CollateralText()),
            QMessageBox::Ok);
        return;
    }
    // Refusing keeps the old file, but the option lines already added and a collateral already
    // paid stay as they are.
    if (fConfExisted &&
        QMessageBox::question(this, SetupTitle(),
                              tr("Do you want to override your existing masternode.conf file ?"),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes) {
        QMessageBox::information(
            this, SetupTitle(),
            tr(
                "Error : Your masternode.conf file was not setup correctly. Please override your existing file."),
            QMessageBox::Ok);
        return;
    }
    std::string strError;
    // With several collateral outputs the first one listed is used.
    if (!WriteMasternodeConf(SETUP_MASTERNODE_ALIAS, strEndpoint, strKey, vecOutputs.front().first,
                             vecOutputs.front().second, strError)) {
        notifyUser(QStringLiteral("%1"), Text(strError));
        return;
    }

    QMessageBox done(
        QMessageBox::Information, SetupTitle(),
        tr("Your Zorvane Masternode was successfully created !\n\nYour wallet will be turned off, "
                           "PLEASE RESTART YOUR WALLET to see your running Masternode under \"My masternodes\" "
                           "tab.\nYou also need to wait 1 confirmation on your masternode collateral transaction."),
        QMessageBox::NoButton, this);
    // The result of exec is not looked at: however the box is closed, the shutdown follows.
    done.addButton(QStringLiteral("Shutdown wallet to setup masternode."), QMessageBox::AcceptRole);
    done.exec();

    // Both locks are taken together, cs_main first, and held until the function returns. The
    // cut-off is the current time plus SETUP_RESEND_WINDOW_SECONDS, so that a collateral paid
    // moments ago lies before it as well.
    LOCK2(cs_main, pwalletMain->cs_wallet);
    pwalletMain->ResendTransactionsBefore(GetTimeSeconds() + SETUP_RESEND_WINDOW_SECONDS, g_connman.get());
    StartShutdown();
}

// Reflects the setup at the moment of the call; a later change shows only when this is called
// again.
void MasternodeList::updateRemoveButton()
{
    ui->removeMasternodeButton->setEnabled(HasMasternodeSetup());
}

void MasternodeList::on_removeMasternodeButton_clicked()
{
    if (QMessageBox::question(
            this, SetupTitle(),
            tr("You are about to delete your zorvane.conf and masternode.conf files."),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes) {
        return;
    }
    std::string strError;
    // The program is stopped only after the deletion succeeded. On failure the reason is shown and
    // the wallet keeps running.
    if (!DeleteMasternodeSetup(strError)) {
        notifyUser(QStringLiteral("%1"), Text(strError));
        return;
    }
    StartShutdown();
}
