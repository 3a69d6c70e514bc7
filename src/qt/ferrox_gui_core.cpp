// The main window as the handler of the core's message boxes and questions.
#include "qt/ferrox_gui.h"

#include "qt/widget_helpers.h"
#include "util/ui_interface.h"

#include <QMetaObject>

// Brings the core's message boxes and questions to the user by invoking the window's message slot
// by name. Both subscribed lambdas go through one function: a modal style returns the user's
// answer, while any other style is queued and returns false at once.
bool FerroxGUI::ThreadSafeMessageBox(FerroxGUI* gui, const std::string& message, const std::string& caption,
                                     unsigned int style)
{
    const bool modal = style & CClientUIInterface::STYLE_MODAL;
    // The text of a secure message must not be logged on its way.
    style &= ~static_cast<unsigned int>(CClientUIInterface::STYLE_SECURE);
    bool ret = false;
    // A queued call can run after ret is gone; this holds because message writes through the
    // pointer only for a modal style.
    QMetaObject::invokeMethod(gui, "message", modal ? GUIUtil::guiThreadConnectionType() : Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(caption)),
                              Q_ARG(QString, QString::fromStdString(message)), Q_ARG(unsigned int, style),
                              Q_ARG(bool*, &ret));
    return ret;
}

void FerroxGUI::subscribeToCoreSignals()
{
    coreConnections.push_back(uiInterface.ShowMessageBox.connect(
        [this](const std::string& message, const std::string& caption, uint32_t style) {
            return ThreadSafeMessageBox(this, message, caption, style);
        }));
    coreConnections.push_back(uiInterface.AskQuestion.connect(
        [this](const std::string& message, const std::string& /*nonInteractive*/, const std::string& caption,
               uint32_t style) { return ThreadSafeMessageBox(this, message, caption, style); }));
}

void FerroxGUI::unsubscribeFromCoreSignals()
{
    // The lambdas capture the window's pointer, so they must be disconnected before the window is
    // destroyed.
    for (auto& connection : coreConnections) connection.disconnect();
    coreConnections.clear();
}
