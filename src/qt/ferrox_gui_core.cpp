// The main window as the handler of the core's message boxes and questions.
#include "qt/ferrox_gui.h"

#include "qt/core_message_queue.h"
#include "util/shutdown.h"
#include "util/sync.h"
#include "util/ui_interface.h"

#include <QMetaObject>
#include <QThread>

#include <future>
#include <memory>

bool FerroxGUI::ThreadSafeMessageBox(FerroxGUI* gui, const std::string& message, const std::string& caption,
                                     unsigned int style, const std::string& nonInteractiveMessage)
{
    const bool modal = style & CClientUIInterface::STYLE_MODAL;
    // The text of a secure message must not be logged on its way.
    style &= ~static_cast<unsigned int>(CClientUIInterface::STYLE_SECURE);
    CoreMessageQueue::Message box{QString::fromStdString(caption), QString::fromStdString(message), style};
    if (!modal) {
        QMetaObject::invokeMethod(gui, "message", Qt::QueuedConnection, Q_ARG(QString, box.caption),
                                  Q_ARG(QString, box.text), Q_ARG(unsigned int, style), Q_ARG(bool*, nullptr));
        return false;
    }
    if (QThread::currentThread() == gui->thread()) {
        bool ret = false;
        gui->message(box.caption, box.text, style, &ret);
        return ret;
    }
    if (HoldsCriticalSection()) {
        // The GUI thread may be waiting for a lock this thread holds (cs_main, cs_wallet): the box
        // comes once it got it, and this thread goes on without the answer. A question that
        // cannot be answered says what its non-interactive text says.
        if (!nonInteractiveMessage.empty()) {
            box.text = QString::fromStdString(nonInteractiveMessage);
            box.style &= ~static_cast<unsigned int>(CClientUIInterface::STYLE_BUTTON_MASK);
        }
        // A report of a forced stop whose box nobody waits for: pending from its posting until the
        // user answered the box (or it was dropped), so that the window does not quit for the stop.
        std::shared_ptr<FailureReportScope> hold;
        if (FailureExitRequested()) hold = std::make_shared<FailureReportScope>();
        gui->coreMessages->post(std::move(box), [hold](bool) {});
        return false;
    }
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    gui->coreMessages->post(std::move(box), [answer](bool fOk) { answer->set_value(fOk); });
    try {
        return answered.get();
    } catch (const std::future_error&) {
        return false; // the window went away before showing it
    }
}

bool FerroxGUI::showCoreMessage(const CoreMessageQueue::Message& box)
{
    bool ret = false;
    message(box.caption, box.text, box.style, &ret);
    return ret;
}

void FerroxGUI::subscribeToCoreSignals()
{
    coreConnections.push_back(uiInterface.ShowMessageBox.connect(
        [this](const std::string& message, const std::string& caption, uint32_t style) {
            return ThreadSafeMessageBox(this, message, caption, style);
        }));
    coreConnections.push_back(uiInterface.AskQuestion.connect(
        [this](const std::string& message, const std::string& nonInteractive, const std::string& caption,
               uint32_t style) { return ThreadSafeMessageBox(this, message, caption, style, nonInteractive); }));
}

void FerroxGUI::unsubscribeFromCoreSignals()
{
    // The lambdas capture the window's pointer, so they must be disconnected before the window is
    // destroyed.
    for (auto& connection : coreConnections) connection.disconnect();
    coreConnections.clear();
}
