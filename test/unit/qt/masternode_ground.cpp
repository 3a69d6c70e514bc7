/*
 * Prepares the process-wide state behind the masternode page tests and drives the windows that
 * page opens. The ground's constructor installs a collateral lookup and a sync stage and empties
 * the registry and the conf list, and its destructor undoes this. Listing a masternode puts the
 * same outpoint into lookup and registry, so the two agree. Modal windows are answered from a
 * timer that runs inside their own event loop, so a script must exist before the click that opens
 * one. The address service stub redirects the set-up tool to a loopback server for as long as the
 * stub lives.
 */
#include "masternode_ground.h"

#include "chain/chainstate_globals.h"
#include "masternode/masternode_broadcast.h"
#include "masternode/masternode_config.h"
#include "masternode/masternode_man.h"
#include "masternode/masternode_setup_files.h"
#include "mining/masternode_mining_hooks.h"
#include "net/lookup.h"
#include "qt/masternode_setup_tool.h"
#include "script/standard.h"
#include "util/datadir.h"
#include "util/random.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>

#include <fstream>
#include <sstream>

namespace {

// Starts at the initial stage, so a test that needs a synced list has to call SetSyncStage first.
// The value is atomic, so it can change while another thread reads it through the hook.
class TestSyncStage : public CMasternodeMiningHooks
{
public:
    int GetSyncStage() const override { return nStage; }
    std::atomic<int> nStage{MASTERNODE_SYNC_INITIAL};
};

void ClearRegistry()
{
    LOCK(masternodeRegistry.cs);
    masternodeRegistry.ClearAll();
    // Set under the registry's lock together with the clearing, so no change mark from one test
    // reaches the next one's page.
    masternodeRegistry.fEntriesAdded = false;
    masternodeRegistry.fEntriesRemoved = false;
}

} // namespace

MasternodeGround::MasternodeGround()
{
    // Kept as a member as well as handed over, because ListMasternode adds to this same object
    // later.
    collaterals = std::make_shared<CStoredCollaterals>();
    SetCollateralLookup(collaterals);
    syncStage = std::make_shared<TestSyncStage>();
    SetMasternodeMiningHooks(syncStage);
    ClearRegistry();
    masternodeConfFile = CMasternodeConfFile();
}

MasternodeGround::~MasternodeGround()
{
    // The destructor body runs before the members are destroyed, so the globals are emptied while
    // the dialog ground and its wallet still exist.
    masternodeConfFile = CMasternodeConfFile();
    ClearRegistry();
    SetMasternodeMiningHooks(nullptr);
    SetCollateralLookup(nullptr);
    MasternodeSetupTool::setAddressServiceForTesting(QUrl());
}

// The downcast holds because only the constructor assigns syncStage, and it stores a
// TestSyncStage.
void MasternodeGround::SetSyncStage(int nStage) { static_cast<TestSyncStage&>(*syncStage).nStage = nStage; }

COutPoint MasternodeGround::ListMasternode(const std::string& strAddr, int nProtocol, int nState, int64_t nSigTime,
                                          int64_t nPingTime, CPubKey* pubKeyCollateral)
{
    CKey keyCollateral;
    keyCollateral.MakeNewKey(true);
    CKey keyMasternode;
    keyMasternode.MakeNewKey(true);
    CMutableTransaction mtx;
    // The random input gives each transaction its own hash, so repeated calls yield distinct
    // collaterals.
    mtx.vin.emplace_back(UnknownOutpoint());
    mtx.vout.emplace_back(MASTERNODE_COLLATERAL, GetScriptForDestination(keyCollateral.GetPubKey().GetID()));
    const CTransaction tx(mtx);
    const COutPoint outpoint(tx.GetHash(), 0);
    {
        // Reading chainActive needs cs_main. The chain must reach at least height 10, as the block
        // there is dereferenced.
        LOCK(cs_main);
        collaterals->Add(tx, 0, 10, chainActive[10]->GetBlockHash());
    }
    CNetEndpoint addr;
    if (!LookupEndpoint(strAddr, addr, 0, false)) qFatal("MasternodeGround: not an endpoint");
    // The broadcast only carries the values into CMasternode. Neither it nor its ping is signed
    // here, and the entry goes straight to the registry.
    CMasternodeBroadcast mnb(addr, outpoint, keyCollateral.GetPubKey(), keyMasternode.GetPubKey(), nProtocol);
    mnb.sigTime = nSigTime;
    mnb.lastPing.vin = CTxIn(outpoint);
    mnb.lastPing.sigTime = nPingTime;
    CMasternode mn(mnb);
    // Assigned after the conversion, so the caller's state and protocol stand whatever the
    // constructor chose.
    mn.nState = nState;
    mn.nProtocolVersion = nProtocol;
    if (!masternodeRegistry.Add(mn)) qFatal("MasternodeGround: the list refused an entry");
    if (pubKeyCollateral) *pubKeyCollateral = keyCollateral.GetPubKey();
    return outpoint;
}

COutPoint MasternodeGround::UnknownOutpoint()
{
    // ListMasternode only hands out index 0, so index 1 keeps this outpoint apart from every
    // listed one.
    return COutPoint(GetRandHash(), 1);
}

void MasternodeGround::AddConfEntry(const std::string& alias, const std::string& address, const std::string& key,
                                    const COutPoint& outpoint)
{
    masternodeConfFile.AddEntry(alias, address, key, outpoint.hash.ToString(), std::to_string(outpoint.n));
}

std::string MasternodeGround::NetworkFile(const std::string& name) { return (GetDataDirectory(true) / name).string(); }
std::string MasternodeGround::ConfigFileRead() { return GetConfigFilePath().string(); }

std::string MasternodeGround::ReadText(const std::string& path)
{
    // A file that can't be opened reads as empty text, the same as an empty file; use Exists to
    // tell them apart.
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so a ReadText right after it sees the
// whole text. Earlier content is replaced.
void MasternodeGround::WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool MasternodeGround::Exists(const std::string& path) { return boost::filesystem::exists(path); }

ModalScript::Answer ModalScript::Press(QMessageBox::StandardButton button)
{
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // button() gives null when the box lacks that button, which leads to the same close() as a
        // window that is no message box.
        QAbstractButton* pressed = box ? box->button(button) : nullptr;
        if (pressed) {
            pressed->click();
        } else {
            modal->close();
        }
    };
}

ModalScript::Answer ModalScript::PressOnly()
{
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && !box->buttons().isEmpty()) {
            box->buttons().first()->click();
        } else {
            modal->close();
        }
    };
}

ModalScript::Answer ModalScript::Type(const QString& text)
{
    return [text](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        // The text has to be in place before accept(), which ends the dialog and lets its caller
        // read the value.
        dialog->setTextValue(text);
        dialog->accept();
    };
}

ModalScript::Answer ModalScript::Cancel()
{
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // Message boxes and input dialogs are both QDialogs, so this branch serves either.
            dialog->reject();
        } else {
            modal->close();
        }
    };
}

ModalScript::ModalScript(std::vector<Answer> answersIn) : answers(answersIn.begin(), answersIn.end())
{
    connect(&timer, &QTimer::timeout, this, &ModalScript::poll);
    // The ticks arrive through the event loop, including the nested one that exec() starts, while
    // the test itself is blocked in its click.
    timer.start(5);
}

void ModalScript::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The property marks a window as handled. Without it, a tick that comes while the window is
    // still closing would spend the next window's answer on it.
    if (!modal || !modal->isVisible() || modal->property("scriptAnswered").toBool()) return;
    modal->setProperty("scriptAnswered", true);
    SeenModal seenModal;
    seenModal.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seenModal.text = box->text();
        seenModal.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) seenModal.buttons << button->text();
    } else if (auto* dialog = qobject_cast<QInputDialog*>(modal)) {
        seenModal.text = dialog->labelText();
        seenModal.input = true;
    }
    // Recorded before the answer runs, since the window may be gone afterwards.
    seen.push_back(seenModal);
    if (answers.empty()) {
        Cancel()(modal);
        return;
    }
    // Copied and taken off the queue before the call, so one answer serves one window.
    Answer answer = answers.front();
    answers.pop_front();
    answer(modal);
}

AddressServiceStub::AddressServiceStub(const LoopbackHttpsServer::Reply& reply)
{
    TestCertificates::CertificateOptions rootOptions;
    rootOptions.commonName = QStringLiteral("Address service test root");
    rootOptions.certificateAuthority = true;
    root = TestCertificates::MakeSelfSigned(rootOptions);
    TestCertificates::CertificateOptions options;
    options.commonName = QStringLiteral("127.0.0.1");
    options.serial = 2;
    // The root must exist before it can issue the server's certificate, and the server before its
    // URL can be handed to the set-up tool.
    server = std::make_unique<LoopbackHttpsServer>(TestCertificates::MakeIssued(root, options));
    server->setReply(reply);
    MasternodeSetupTool::setAddressServiceForTesting(server->url(QStringLiteral("/")),
                                                     {QSslCertificate(root.pem(), QSsl::Pem)});
}

// Runs before the server member is destroyed, so the tool stops pointing at it first.
AddressServiceStub::~AddressServiceStub() { MasternodeSetupTool::setAddressServiceForTesting(QUrl()); }

LoopbackHttpsServer::Reply JsonReply(int nStatus, const QByteArray& body)
{
    LoopbackHttpsServer::Reply reply;
    reply.status = nStatus;
    reply.body = body;
    return reply;
}

LoopbackHttpsServer::Reply Silence()
{
    LoopbackHttpsServer::Reply reply;
    reply.silent = true;
    return reply;
}
