// MasternodeSetupTool: what the masternode set-up wizard needs from outside the wallet files:
// the machine's public address (asked of an HTTPS service, else of the user) and the payment of
// the collateral to the wallet itself. Its messages appear through the page's notifyUser.
//
// GUI thread only; checkExternalIp runs a nested event loop (the GUI keeps serving events).
#ifndef ZORVANE_QT_MASTERNODE_SETUP_TOOL_H
#define ZORVANE_QT_MASTERNODE_SETUP_TOOL_H

#include "qt/wallet_model.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

class MasternodeList;

class MasternodeSetupTool : public QObject
{
    Q_OBJECT

public:
    explicit MasternodeSetupTool(QObject* parent = nullptr) : QObject(parent) {}

    // The page whose notifyUser shows the messages and which parents the input dialog; set at the
    // start of every wizard run.
    void setParentList(MasternodeList* list) { parentList = list; }

    // The public address text: the service's "ip" when it answers within 1000 ms, else what the
    // user types (empty when cancelled). Not validated here. Requires the parent list.
    QString checkExternalIp();
    // Pays the collateral to the wallet's "Masternode payment" address, without unlocking first.
    // False when the wallet could give no address (the message was shown): the wizard ends then.
    // A failed preparation is reported and counts as done (the caller lists the outputs again).
    bool payCollateral(WalletModel* model);
    // The message of a failed preparation; nothing for OK, an unknown status or a failure whose
    // own reason the wallet model showed.
    void reportSendStatus(WalletModel* model, const WalletModel::SendCoinsReturn& sendCoinsReturn,
                          const QString& msgArg);

    // The address service: an HTTPS URL; the query "format=json" is added. Tests point it at a
    // loopback server and name the certificates they trust besides the system's; an empty URL
    // brings back the built-in service.
    static void setAddressServiceForTesting(const QUrl& url, const QList<QSslCertificate>& trusted = {});

private:
    MasternodeList* parentList = nullptr;
};

#endif // ZORVANE_QT_MASTERNODE_SETUP_TOOL_H
