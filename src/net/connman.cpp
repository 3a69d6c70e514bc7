// The connection manager's life cycle: start, interrupt, stop, switching networking, destroying
// nodes.
#include "net/connman.h"

#include "net/lookup.h"
#include "net/node_signals.h"
#include "net/peers_file.h"
#include "net/socks5.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/scheduler.h"
#include "util/threads.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <algorithm>
#include <cassert>

std::unique_ptr<CConnman> g_connman;
CNode* pLocalPseudoNode = nullptr;

CConnman::CConnman()
{
    // Runs on the thread that adds the ban and takes cs_vNodes. It only marks the matching peers;
    // retiring them is left to the socket thread.
    banList.SetDisconnectHook([this](const CNetSubnet& subnet) {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            if (subnet.Match(pnode->peerAddr)) pnode->fDisconnectRequested = true;
        }
    });
    banList.SetChangedHook([this] {
        // The pointer is null until the options supply an interface, so a change before that goes
        // unannounced.
        if (pUiInterface) pUiInterface->BannedListChanged();
    });
}

CConnman::~CConnman()
{
    // Has to precede Stop, whose joins would otherwise wait for threads that were never told to
    // end.
    Interrupt();
    Stop();
}

bool CConnman::Start(CScheduler& scheduler, const CConnmanOptions& options)
{
    // Comes first because the semaphore sizes and the local node below use the values it copies.
    ApplyOptions(options);

    if (pUiInterface) pUiInterface->InitMessage(TranslateText("Loading addresses..."));
    LoadAddresses(addrman);
    if (pUiInterface) pUiInterface->InitMessage(TranslateText("Loading banlist..."));
    banList.LoadBanList();
    // Set only after both reads, so stopping a manager that never loaded the files does not
    // overwrite them with empty lists.
    fAddressFilesLoaded = true;

    if (!semOutbound) {
        // With limits of 8 outbound, 1 feeler and 125 connections there are 9 slots; with 4
        // connections in all, the outbound limit is cut to 4 and the minimum of 5 and 4 leaves 4.
        semOutbound = std::make_unique<CCountingSemaphore>(std::min(nMaxOutbound + nMaxFeeler, nMaxConnections));
    }
    if (!semMasternodeOutbound) semMasternodeOutbound = std::make_unique<CCountingSemaphore>(MAX_MASTERNODE_CONNECTIONS);

    if (pLocalPseudoNode == nullptr) {
        CNetEndpoint local;
        LookupEndpoint("127.0.0.1", local, 0, false);
        // Owned by the manager until Stop destroys it.
        pLocalPseudoNode = new CNode(NextNodeId(), nLocalServices, nBestHeight, INVALID_SOCKET,
                                     CPeerAddress(local, nLocalServices), "", false, false);
        // Paired with the FinalizeNode that DestroyNode raises when Stop removes this node.
        GetNodeSignals().InitializeNode(pLocalPseudoNode, *this);
    }

    // Takes back what Interrupt raised. This must happen before the threads start, or after a
    // restart they would find the stop flags still set.
    InterruptProxyHandshake(false);
    netStopFlag.Reset();
    fInterruptMsgHandler = false;
    {
        std::lock_guard<std::mutex> lock(mutexMsgHandler);
        fMsgHandlerWake = false;
    }

    // Before any thread runs and before the RPC server can add to the list: filled later, it would
    // drop what "addnode" added meanwhile.
    {
        LOCK(cs_vAddedNodes);
        vAddedNodes = GetArgValues("-addnode");
    }

    StartThread(thrSocketHandler, "net", &CConnman::ThreadSocketHandler);
    if (GetArgBool("-dnsseed", DEFAULT_DNSSEED)) {
        StartThread(thrDnsSeed, "dnsseed", &CConnman::ThreadDNSAddressSeed);
    } else {
        LogPrintf("DNS seeding disabled\n");
    }
    StartThread(thrAddedConnections, "addcon", &CConnman::ThreadOpenAddedConnections);
    StartThread(thrOpenConnections, "opencon", &CConnman::ThreadOpenConnections);
    StartThread(thrMnbRequests, "mnbcon", &CConnman::ThreadMnbRequestConnections);
    StartThread(thrMessageHandler, "msghand", &CConnman::ThreadMessageHandler);

    // The scheduler must not run this after the manager is gone: shutdown stops it first.
    scheduler.ScheduleEvery([this] { SaveNetworkData(); }, NETWORK_DATA_SAVE_INTERVAL);
    return true;
}

void CConnman::StartThread(std::thread& thread, const char* name, void (CConnman::*body)())
{
    // Only the pointer to name is captured, so the text must outlive the thread; the callers pass
    // literals. Assigning to a thread that is still joinable would end the process, one reason not
    // to start twice.
    thread = std::thread([this, name, body] { RunTracedThread(name, [this, body] { (this->*body)(); }); });
}

void CConnman::Interrupt()
{
    {
        // Setting the flag under the mutex keeps the wake-up from falling between a waiter's check
        // of its condition and its sleep.
        std::lock_guard<std::mutex> lock(mutexMsgHandler);
        fInterruptMsgHandler = true;
    }
    condMsgHandler.notify_all();

    netStopFlag.Raise();
    InterruptProxyHandshake(true);

    if (semOutbound) {
        // One post per possible slot frees threads waiting for one. The stop flag is already
        // raised, so a woken thread can see it.
        for (int i = 0; i < nMaxOutbound + nMaxFeeler; ++i) semOutbound->Post();
    }
}

void CConnman::Stop()
{
    if (semMasternodeOutbound) {
        // Must come before the joins, for a thread may be waiting for a masternode slot.
        for (int i = 0; i < MAX_MASTERNODE_CONNECTIONS; ++i) semMasternodeOutbound->Post();
    }

    for (std::thread* thread : {&thrMessageHandler, &thrMnbRequests, &thrOpenConnections, &thrAddedConnections,
                                &thrDnsSeed, &thrSocketHandler}) {
        // A thread that was never started, such as "dnsseed" when it is off, or one joined by an
        // earlier call is not joinable and is skipped.
        if (thread->joinable()) thread->join();
    }

    if (fAddressFilesLoaded) {
        // After the joins, so the files include what the threads last changed.
        SaveNetworkData();
        fAddressFilesLoaded = false;
    }

    std::vector<CNode*> nodes;
    std::list<CNode*> disconnected;
    {
        LOCK(cs_vNodes);
        // Both lists are emptied under the lock and worked on after it is released, so the
        // FinalizeNode handlers run without cs_vNodes held.
        nodes.swap(vNodes);
        disconnected.swap(vNodesDisconnected);
    }
    for (CNode* pnode : nodes) {
        LOCK(pnode->cs_hSock);
        CloseSocket(pnode->hSock);
    }
    for (ListeningSocket& listener : vhListenSocket) {
        if (listener.socket != INVALID_SOCKET && !CloseSocket(listener.socket)) {
            LogPrintf("CloseSocket(hListenSocket) failed with error %s\n", FormatSocketError(GetLastSocketError()));
        }
    }
    vhListenSocket.clear();
    // Whatever references are left: every thread that could hold one has been joined.
    for (CNode* pnode : nodes) DestroyNode(pnode);
    for (CNode* pnode : disconnected) DestroyNode(pnode);

    // After the nodes, whose grants go back to these semaphores.
    semOutbound.reset();
    semMasternodeOutbound.reset();
    if (pLocalPseudoNode != nullptr) {
        // It is in neither list, so the loops above did not reach it. The null pointer lets a
        // later Start create a new one.
        DestroyNode(pLocalPseudoNode);
        pLocalPseudoNode = nullptr;
    }
}

void CConnman::DestroyNode(CNode* pnode)
{
    assert(pnode);
    bool fUpdateConnectionTime = false;
    // The handlers run while the node still exists, and the address is read from it before the
    // delete.
    GetNodeSignals().FinalizeNode(pnode->nId, fUpdateConnectionTime);
    if (fUpdateConnectionTime) addrman.UpdateConnected(pnode->peerAddr);
    delete pnode;
}

void CConnman::SetNetworkActive(bool fActive)
{
    LogPrint("net", "SetNetworkActive: %s\n", fActive);
    if (fActive) {
        fNetworkActive = true;
    } else {
        // Cleared before the walk, so that connection attempts that check it from now on are
        // refused while the existing nodes are being closed.
        fNetworkActive = false;
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) pnode->Disconnect();
    }
    // The lock's scope has ended, so the interface is called without cs_vNodes.
    if (pUiInterface) pUiInterface->NotifyNetworkActiveChanged(fActive);
}

// Runs on the scheduler's thread every 900 seconds and once more from Stop.
void CConnman::SaveNetworkData()
{
    SaveAddresses(addrman);
    banList.SaveBanList();
}
