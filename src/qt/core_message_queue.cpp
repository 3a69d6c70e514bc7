#include "qt/core_message_queue.h"

#include <QMetaObject>

#include <utility>

CoreMessageQueue::CoreMessageQueue(Show showIn, QObject* parent) : QObject(parent), show(std::move(showIn)) {}

CoreMessageQueue::~CoreMessageQueue() = default;

void CoreMessageQueue::post(Message message, Answered answered)
{
    // The posted call owns the entry until the GUI thread takes it; a call that never runs (the
    // queue is gone) destroys it with the event.
    QMetaObject::invokeMethod(
        this,
        [this, message = std::move(message), answered = std::move(answered)]() mutable {
            queued.push_back({std::move(message), std::move(answered)});
            showQueued();
        },
        Qt::QueuedConnection);
}

void CoreMessageQueue::showQueued()
{
    if (fShowing) return;
    fShowing = true;
    while (!queued.empty()) {
        Entry entry = std::move(queued.front());
        queued.pop_front();
        const bool fOk = show(entry.message);
        if (entry.answered) entry.answered(fOk);
    }
    fShowing = false;
}
