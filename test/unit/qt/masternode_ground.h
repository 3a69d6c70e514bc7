// What the masternode page tests stand on: the dialog tests' wallet (lent as pwalletMain, with
// its options and wallet models), collaterals that exist only in a test lookup (regtest holds no
// collateral), an empty masternode list and "masternode.conf" list, and a synchronisation stage
// the test sets. The destructor puts every global back. One at a time.
//
// ModalScript answers the modal windows the code under test opens, in turn, and records each.
#ifndef ZORVANE_TEST_QT_MASTERNODE_GROUND_H
#define ZORVANE_TEST_QT_MASTERNODE_GROUND_H

#include "dialog_ground.h"
#include "loopback_https_server.h"
#include "test_certificates.h"

#include "key/key.h"
#include "masternode/collateral_lookup.h"
#include "net/endpoint.h"
#include "primitives/transaction.h"

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMasternode;
class CMasternodeMiningHooks;

class MasternodeGround
{
public:
    MasternodeGround();
    ~MasternodeGround();
    MasternodeGround(const MasternodeGround&) = delete;
    MasternodeGround& operator=(const MasternodeGround&) = delete;

    DialogGround& Dialog() { return dialog; }
    void SetSyncStage(int nStage);

    // A collateral in the test lookup (an output of 10000 QVX to a new key, at height 10) and the
    // list's entry for it at the address: protocol, state, announced at nSigTime, pinged at
    // nPingTime. Returns the collateral.
    COutPoint ListMasternode(const std::string& strAddr, int nProtocol, int nState, int64_t nSigTime,
                             int64_t nPingTime, CPubKey* pubKeyCollateral = nullptr);
    // A collateral outpoint no list and no lookup knows.
    static COutPoint UnknownOutpoint();
    static void AddConfEntry(const std::string& alias, const std::string& address, const std::string& key,
                             const COutPoint& outpoint);

    // The network data directory's files, and the file the option reader reads.
    static std::string NetworkFile(const std::string& name);
    static std::string ConfigFileRead();
    static std::string ReadText(const std::string& path);
    static void WriteText(const std::string& path, const std::string& text);
    static bool Exists(const std::string& path);

private:
    DialogGround dialog;
    std::shared_ptr<CStoredCollaterals> collaterals;
    std::shared_ptr<CMasternodeMiningHooks> syncStage;
};

// One modal window the code opened: a message box (title, text, icon, button texts) or an input
// dialog (title, label).
struct SeenModal {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool input = false;
};

class ModalScript : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;
    // Clicks the box's button of that standard kind (rejects when it has none).
    static Answer Press(QMessageBox::StandardButton button);
    // Clicks the box's first button (a box with one custom button).
    static Answer PressOnly();
    // Types into an input dialog and accepts it; Cancel rejects it.
    static Answer Type(const QString& text);
    static Answer Cancel();

    // Answers in turn; a window beyond them is recorded and closed.
    explicit ModalScript(std::vector<Answer> answers);

    std::vector<SeenModal> seen;

private:
    void poll();
    std::deque<Answer> answers;
    QTimer timer;
};

// The public-address service on loopback: a server with a certificate for 127.0.0.1 issued by a
// root of its own, which the set-up tool is told to trust, giving the reply.
class AddressServiceStub
{
public:
    explicit AddressServiceStub(const LoopbackHttpsServer::Reply& reply);
    ~AddressServiceStub();
    AddressServiceStub(const AddressServiceStub&) = delete;
    AddressServiceStub& operator=(const AddressServiceStub&) = delete;

    const QList<LoopbackHttpsServer::Request>& requests() const { return server->requests(); }

private:
    TestCertificates::Identity root;
    std::unique_ptr<LoopbackHttpsServer> server;
};

// A reply of that status with a JSON body; no reply at all.
LoopbackHttpsServer::Reply JsonReply(int nStatus, const QByteArray& body);
LoopbackHttpsServer::Reply Silence();

#endif // ZORVANE_TEST_QT_MASTERNODE_GROUND_H
