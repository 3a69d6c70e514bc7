// The user-interface signal object. The core never calls a front end directly: it raises these
// signals, and whichever front end runs the core (the daemon's console, the graphical program)
// connects its handlers. Handlers run synchronously, in connection order, on the emitting thread.
#ifndef ZORVANE_UTIL_UI_INTERFACE_H
#define ZORVANE_UTIL_UI_INTERFACE_H

#include "serialize/uint256.h"

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <string>

class CBlockIndex;
class CWallet;

// The change passed with change notifications (here and by the wallet's own signals).
enum ChangeType
{
    CT_NEW = 0,
    CT_UPDATED = 1,
    CT_DELETED = 2,
};

class CClientUIInterface
{
public:
    // Style flags of ShowMessageBox and AskQuestion. The button bits carry the values of the
    // graphical toolkit's standard buttons; a modal box with no button bit shows OK.
    enum MessageBoxFlags : uint32_t
    {
        STYLE_ICON_WARNING = 0x00000001,
        STYLE_ICON_ERROR = 0x00000002, // wins over the warning bit
        STYLE_BUTTON_OK = 0x00000400,
        STYLE_BUTTON_ABORT = 0x00040000,
        STYLE_BUTTON_MASK = 0x07FD4400,
        STYLE_MODAL = 0x10000000,  // waits for the user; without it a passing notification
        STYLE_SECURE = 0x40000000, // the text must not reach the debug log
        MSG_INFORMATION = 0x00000000,
        MSG_WARNING = STYLE_ICON_WARNING | STYLE_BUTTON_OK | STYLE_MODAL,
        MSG_ERROR = STYLE_ICON_ERROR | STYLE_BUTTON_OK | STYLE_MODAL,
    };

    CClientUIInterface() = default;
    CClientUIInterface(const CClientUIInterface&) = delete;
    CClientUIInterface& operator=(const CClientUIInterface&) = delete;

    // The two asking signals return the last handler's answer; with no handler connected an
    // emission throws boost::signals2::no_slots_error.
    boost::signals2::signal<bool(const std::string& message, const std::string& caption, uint32_t style),
                            boost::signals2::last_value<bool>>
        ShowMessageBox;
    boost::signals2::signal<bool(const std::string& message, const std::string& nonInteractiveMessage,
                                 const std::string& caption, uint32_t style),
                            boost::signals2::last_value<bool>>
        AskQuestion;
    // A start-up progress text.
    boost::signals2::signal<void(const std::string& message)> InitMessage;
    boost::signals2::signal<void(int newNumConnections)> NotifyNumConnectionsChanged;
    boost::signals2::signal<void(bool networkActive)> NotifyNetworkActiveChanged;
    boost::signals2::signal<void(const uint256& hash, ChangeType status)> NotifyAlertChanged;
    boost::signals2::signal<void(CWallet* wallet)> NotifyWalletLoaded;
    // Progress of a long operation, in percent; 100 ends it.
    boost::signals2::signal<void(const std::string& title, int percent)> ShowProgress;
    // The action of a cancel button of the current long operation.
    boost::signals2::signal<void(std::function<void()> action)> SetProgressBreakAction;
    boost::signals2::signal<void(bool initialDownload, const CBlockIndex* newTip)> NotifyBlockTip;
    boost::signals2::signal<void(bool initialDownload, const CBlockIndex* newTip)> NotifyHeaderTip;
    // Progress of the masternode-data synchronisation, 0 to 1.
    boost::signals2::signal<void(double progress)> NotifyAdditionalDataSyncProgressChanged;
    boost::signals2::signal<void()> BannedListChanged;
};

// The process's one signal object, built before main and alive until exit.
extern CClientUIInterface uiInterface;

#endif // ZORVANE_UTIL_UI_INTERFACE_H
