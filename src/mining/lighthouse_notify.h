// Delivery of the one-time Lighthouse warnings: the debug log, the user interface and the
// "-alertnotify" command. The warnings are decided under cs_lighthouse and queued there, so the
// queue holds them in the order they were decided; they are delivered, in that order, only once
// no Lighthouse lock is held.
#ifndef ZORVANE_MINING_LIGHTHOUSE_NOTIFY_H
#define ZORVANE_MINING_LIGHTHOUSE_NOTIFY_H

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CScheduler;

// Messages waiting for delivery, first in first out. Any thread.
class CLighthouseNotificationQueue
{
public:
    // Appends the messages. Takes only the queue's own (leaf) lock, so the caller may hold any.
    void Post(const std::vector<std::string>& messages);
    // Hands every queued message to deliver, oldest first, one at a time; returns when the queue
    // is empty. Concurrent calls are serialised, so messages never overtake each other. Must not
    // be called from inside deliver.
    void DeliverPending(const std::function<void(const std::string&)>& deliver);

private:
    std::mutex mutexDelivery; // held while a message is handed over
    std::mutex mutexPending;  // leaf: guards pending
    std::deque<std::string> pending;
};

// Writes the message to the debug log, signals NotifyAlertChanged (zero hash, updated), shows a
// warning box (when a front end is connected) and starts "-alertnotify" with the message, sanitised
// and quoted, on a detached thread. Must not be called with cs_lighthouse or cs_main held: the box
// waits for the user in the graphical program.
void NotifyLighthouse(const std::string& strMessage);

// The scheduler that delivers the warnings decided at tip changes (those run under cs_main, where
// waiting for the user could stall or deadlock the node). Set once its thread runs; null, the
// default, delivers them on the thread of the tip change. Not thread-safe against tip changes:
// start-up and tests.
void SetLighthouseScheduler(CScheduler* scheduler);

// Queues the messages (in the caller's order, under whatever lock it holds).
void PostLighthouseNotifications(const std::vector<std::string>& messages);
// Delivers every queued message on the calling thread, in order. No Lighthouse lock held.
void DeliverLighthouseNotifications();
// Has the scheduler deliver every queued message as soon as it can; without a scheduler, delivers
// them on the calling thread.
void ScheduleLighthouseNotifications();

#endif // ZORVANE_MINING_LIGHTHOUSE_NOTIFY_H
