// The modal boxes the core raises from its own threads, shown one at a time in the order they were
// raised. A box that comes while another of them is open waits until that one is answered: the
// first, the reason of a stop that a failure forced, is read first, and no box is drawn over (and
// hidden under) another. The queue lives on the GUI thread; post() may be called from any thread.
#ifndef ZORVANE_QT_CORE_MESSAGE_QUEUE_H
#define ZORVANE_QT_CORE_MESSAGE_QUEUE_H

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class CoreMessageQueue : public QObject
{
    Q_OBJECT

public:
    struct Message {
        QString caption;
        QString text;
        unsigned int style = 0;
    };
    // Shows one message modally on the GUI thread; true when it was answered with Ok.
    using Show = std::function<bool(const Message& message)>;
    // Called once on the GUI thread with the answer. A message dropped unshown (the queue is
    // destroyed first) never calls it, but destroys it: what it holds is released either way.
    using Answered = std::function<void(bool fOk)>;

    explicit CoreMessageQueue(Show show, QObject* parent = nullptr);
    ~CoreMessageQueue() override;
    CoreMessageQueue(const CoreMessageQueue&) = delete;
    CoreMessageQueue& operator=(const CoreMessageQueue&) = delete;

    // Any thread: queues the message and returns at once; it is shown once the GUI thread runs its
    // event loop and every message posted before it was answered.
    void post(Message message, Answered answered);

private:
    struct Entry {
        Message message;
        Answered answered;
    };

    // Shows the queued messages in order, unless an outer call is already doing so (this one runs
    // inside the event loop of a box that call opened).
    void showQueued();

    Show show;
    std::deque<Entry> queued;
    bool fShowing = false;
};

#endif // ZORVANE_QT_CORE_MESSAGE_QUEUE_H
