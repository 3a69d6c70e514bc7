// The message-handler thread "msghand": gives every node one turn per pass at the peer message
// logic, and sleeps only when no node has more work.
#include "net/connman.h"

#include "compat/thread_priority.h"
#include "net/node_signals.h"
#include "util/threads.h"

#include <chrono>

void CConnman::ThreadMessageHandler()
{
    SetCurrentThreadPriority(THREAD_PRIORITY_MESSAGE_HANDLER);
    CNodeSignals& signals = GetNodeSignals();
    while (!fInterruptMsgHandler) {
        bool fMoreWork = false;
        {
            const CNodeListCopy nodes(*this);
            for (CNode* pnode : nodes.Nodes()) {
                if (pnode->fDisconnectRequested) continue;
                const bool fMoreNodeWork = signals.ProcessMessages(pnode, *this, fInterruptMsgHandler);
                // A node over its send limit does not keep the thread awake.
                fMoreWork |= fMoreNodeWork && !pnode->fSendPaused;
                if (fInterruptMsgHandler) return;
                {
                    TRY_LOCK(pnode->cs_vSend, lockSend);
                    if (lockSend.OwnsLock()) signals.SendMessages(pnode, *this, fInterruptMsgHandler);
                }
                if (fInterruptMsgHandler) return;
            }
        }

        std::unique_lock<std::mutex> lock(mutexMsgHandler);
        if (!fMoreWork) {
            condMsgHandler.wait_until(lock,
                                      std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(MESSAGE_HANDLER_WAIT_MILLISECONDS),
                                      [this] { return fMsgHandlerWake || fInterruptMsgHandler; });
        }
        fMsgHandlerWake = false;
    }
}

void CConnman::WakeMessageHandler()
{
    {
        std::lock_guard<std::mutex> lock(mutexMsgHandler);
        fMsgHandlerWake = true;
    }
    condMsgHandler.notify_one();
}
