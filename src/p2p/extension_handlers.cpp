/*
 * Keeps a table of message callbacks and calls the filled slots in order. Installing copies the
 * table, changes one slot and swaps the copy in atomically, so a dispatch already running finishes
 * on the table it loaded.
 */
#include "p2p/extension_handlers.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

using HandlerTable = std::array<ExtensionMessageHandler, EXTENSION_HANDLER_COUNT>;

// Replaced whole on every change, so the message handler reads a table nobody writes.
std::shared_ptr<const HandlerTable> installedHandlers = std::make_shared<const HandlerTable>();
// Taken by installers only: without it, two of them could copy the same table and the later store
// would lose the other's handler. Dispatch does not hold it, so a handler may install another.
std::mutex mutexInstall;

} // namespace

void SetExtensionMessageHandler(ExtensionHandler which, ExtensionMessageHandler handler)
{
    std::lock_guard<std::mutex> lock(mutexInstall);
    auto table = std::make_shared<HandlerTable>(*std::atomic_load(&installedHandlers));
    (*table)[static_cast<size_t>(which)] = std::move(handler);
    std::atomic_store(&installedHandlers, std::shared_ptr<const HandlerTable>(std::move(table)));
}

void ProcessExtensionMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    const std::shared_ptr<const HandlerTable> table = std::atomic_load(&installedHandlers);
    for (const ExtensionMessageHandler& handler : *table) {
        if (handler) handler(pfrom, strCommand, vRecv, connman);
    }
}
