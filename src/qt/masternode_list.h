// MasternodeList: the masternode page of the wallet. "My Masternodes" lists the entries of
// "masternode.conf" with their live state in the network's list and starts them (one by alias,
// all, or only those the network does not list); "All Masternodes" lists every masternode the
// node knows, with a text filter. Its set-up buttons run the wizard that turns this wallet into a
// masternode and the removal that undoes it (masternode_setup_wizard.cpp).
//
// GUI thread only. A 1000 ms timer drives both refreshes: the full table is rebuilt at most every
// 15 seconds, or 3 seconds after the last filter edit; the own table every 60 seconds or when
// forced. The page reads the masternode layer directly (its calls take the layer's locks); the
// wallet view creates it while "fShowMasternodesTab" is set and hands it the models.
#ifndef ZORVANE_QT_MASTERNODE_LIST_H
#define ZORVANE_QT_MASTERNODE_LIST_H

#include "primitives/transaction.h"
#include "util/sync.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class ClientModel;
class MasternodeSetupTool;
class PlatformStyle;
class QMenu;
class QPoint;
class QTimer;
class WalletModel;

namespace Ui {
class MasternodeList;
}

class MasternodeList : public QWidget
{
    Q_OBJECT

public:
    // The platform style is not used.
    explicit MasternodeList(const PlatformStyle* platformStyle, QWidget* parent = nullptr);
    ~MasternodeList() override;

    // Either may be null; the page then shows what the layer knows and starts nothing that needs
    // the missing model.
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    // An information box on this page titled "Zorvane", the format's "%1" replaced by arg; waits
    // for it to close.
    void notifyUser(const QString& format, const QString& arg);

public Q_SLOTS:
    void updateMyMasternodeInfo(QString strAlias, QString strAddr, COutPoint outpoint);
    void updateMyNodeList(bool fForce = false);
    void updateNodeList();

private Q_SLOTS:
    void showContextMenu(const QPoint& point);
    void on_filterLineEdit_textChanged(const QString& strFilterIn);
    void on_startButton_clicked();
    void on_startAllButton_clicked();
    void on_startMissingButton_clicked();
    void on_tableWidgetMyMasternodes_itemSelectionChanged();
    void on_UpdateButton_clicked();
    void on_setupMasternodeButton_clicked();
    void on_removeMasternodeButton_clicked();

private:
    // Builds, applies and relays the announcement of the configured alias and shows the outcome.
    void startByAlias(const std::string& strAlias);
    // "start-all" or "start-missing": starts the configured entries, then locks the wallet fully
    // and shows the counts.
    void startEntries(const std::string& strMode);
    // Runs start with the wallet fully unlocked for its duration, asking for the passphrase when
    // it is locked; a cancelled unlock runs nothing.
    template <typename Start>
    void runUnlocked(Start start);
    // Asks the user a Yes/Cancel question on this page; true for Yes.
    bool confirm(const QString& title, const QString& text);
    // The wizard's steps after the address is known (masternode_setup_wizard.cpp).
    void finishSetup(const std::string& strEndpoint, std::string strKey, bool fConfExisted);
    // "Remove Masternode" is offered only while the files hold a set-up to remove; the files are
    // read again on every tick, as the user may edit them (masternode_setup_wizard.cpp).
    void updateRemoveButton();

    std::unique_ptr<MasternodeSetupTool> setupTool;
    QMenu* startMenu;
    int64_t nFilterEditTime = 0;
    bool fFilterPending = false;
    QTimer* refreshTimer;
    std::unique_ptr<Ui::MasternodeList> ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    CCriticalSection cs_allTable;
    CCriticalSection cs_myTable;
    QString strFilterText;
};

#endif // ZORVANE_QT_MASTERNODE_LIST_H
