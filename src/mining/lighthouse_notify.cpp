/*
 * Separates deciding a warning from showing it: texts are posted to one process-wide queue and
 * handed out later to the log, the user interface and the alert command. Draining happens either
 * on the calling thread or as a task of the scheduler, when one is set.
 */
#include "mining/lighthouse_notify.h"

#include "serialize/uint256.h"
#include "util/alert_notify.h"
#include "util/log.h"
#include "util/scheduler.h"
#include "util/ui_interface.h"

#include <atomic>

namespace {

CLighthouseNotificationQueue notifications;
std::atomic<CScheduler*> notificationScheduler{nullptr};

} // namespace

void CLighthouseNotificationQueue::Post(const std::vector<std::string>& messages)
{
    std::lock_guard<std::mutex> lock(mutexPending);
    pending.insert(pending.end(), messages.begin(), messages.end());
}

void CLighthouseNotificationQueue::DeliverPending(const std::function<void(const std::string&)>& deliver)
{
    // Held for the whole drain, so a second caller waits here until the first has emptied the
    // queue. A deliver that called back in would wait for its own thread.
    std::lock_guard<std::mutex> delivering(mutexDelivery);
    while (true) {
        std::string message;
        {
            // Covers just the removal. Since deliver runs without this lock, Post need not wait
            // for a message box, and a message posted meanwhile is picked up by the next round.
            std::lock_guard<std::mutex> lock(mutexPending);
            if (pending.empty()) return;
            message = std::move(pending.front());
            pending.pop_front();
        }
        deliver(message);
    }
}

void NotifyLighthouse(const std::string& strMessage)
{
    LogPrintf("%s\n", strMessage);
    uiInterface.NotifyAlertChanged(uint256(), CT_UPDATED);
    // The box is an asking signal: with nothing connected it would throw.
    if (!uiInterface.ShowMessageBox.empty()) {
        uiInterface.ShowMessageBox(strMessage, "", CClientUIInterface::MSG_WARNING);
    }
    RunAlertNotify(strMessage, true);
}

void SetLighthouseScheduler(CScheduler* scheduler)
{
    notificationScheduler = scheduler;
}

void PostLighthouseNotifications(const std::vector<std::string>& messages)
{
    if (!messages.empty()) notifications.Post(messages);
}

void DeliverLighthouseNotifications()
{
    notifications.DeliverPending(&NotifyLighthouse);
}

void ScheduleLighthouseNotifications()
{
    CScheduler* const scheduler = notificationScheduler;
    if (scheduler == nullptr) {
        DeliverLighthouseNotifications();
        return;
    }
    scheduler->ScheduleFromNow(&DeliverLighthouseNotifications, 0);
}
