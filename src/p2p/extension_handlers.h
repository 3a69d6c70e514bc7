// The handlers of the masternode layer's, governance's and the mixing layer's peer commands. Every
// known command that the peer logic does not handle itself is handed to all eight, in the order
// of ExtensionHandler, on one payload stream: what one reads is gone for those after it. Each
// acts on its own commands only and ignores the rest.
//
// The default of each is that of a node without its layer: it reads nothing and does nothing. The
// layers install theirs at start-up, before the network threads run.
#ifndef ZORVANE_P2P_EXTENSION_HANDLERS_H
#define ZORVANE_P2P_EXTENSION_HANDLERS_H

#include "serialize/streams.h"

#include <cstddef>
#include <functional>
#include <string>

class CConnman;
class CNode;

enum class ExtensionHandler : size_t {
    MIXING_CLIENT,
    MIXING_SERVER,
    MASTERNODE_LIST,
    MASTERNODE_PAYMENTS,
    SWIFTLOCK,
    SPORKS,
    MASTERNODE_SYNC,
    GOVERNANCE,
};
inline constexpr size_t EXTENSION_HANDLER_COUNT = 8;

// Runs on the message-handler thread; takes its layer's own locks.
using ExtensionMessageHandler =
    std::function<void(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)>;

// Installs one handler; an empty function brings back the default. Thread-safe, but meant for
// start-up and tests.
void SetExtensionMessageHandler(ExtensionHandler which, ExtensionMessageHandler handler);

// Hands the message to the eight handlers in order. Message-handler thread; exceptions of a
// handler (a short payload) reach the caller.
void ProcessExtensionMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman);

#endif // ZORVANE_P2P_EXTENSION_HANDLERS_H
