// The message-handler thread "msghand": gives every node one turn per pass at the peer message
// logic, and sleeps only when no node has more work.
#include "net/connman.h"

#include "compat/thread_priority.h"
#include "net/node_signals.h"
#include "util/threads.h"

#include <algorithm>
#include <chrono>

void CConnman::ThreadMessageHandler()
{
    SetCurrentThreadPriority(THREAD_PRIORITY_MESSAGE_HANDLER);
    CNodeSignals& signals = GetNodeSignals();
    int nWaitMillis = 0;
    bool fPutOffBefore = false;
    while (!fInterruptMsgHandler) {
        bool fMoreWork = false;
        bool fSendPutOff = false;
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
                    if (lockSend.OwnsLock()) fSendPutOff |= !signals.SendMessages(pnode, *this, fInterruptMsgHandler);
                }
                if (fInterruptMsgHandler) return;
            }
        }

        // A send step put off for a busy cs_main (held, for instance, by the thread that just
        // connected a tip) is tried again soon rather than after the full sleep.
        nWaitMillis = NextMessageHandlerWaitMillis(nWaitMillis, fPutOffBefore, fSendPutOff);
        fPutOffBefore = fSendPutOff;
        std::unique_lock<std::mutex> lock(mutexMsgHandler);
        if (!fMoreWork) {
            condMsgHandler.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(nWaitMillis),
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

int NextMessageHandlerWaitMillis(int nPreviousMillis, bool fPreviousPutOff, bool fSendPutOff)
{
    if (!fSendPutOff) return MESSAGE_HANDLER_WAIT_MILLISECONDS;
    if (!fPreviousPutOff) return MESSAGE_HANDLER_RETRY_MILLISECONDS;
    return std::min(2 * std::max(nPreviousMillis, 1), MESSAGE_HANDLER_WAIT_MILLISECONDS);
}
