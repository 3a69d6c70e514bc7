#include "p2p/process_message.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "net/net_commands.h"
#include "net/node.h"
#include "net/peer_address.h"
#include "p2p/alert_message.h"
#include "p2p/base_messages.h"
#include "p2p/chain_messages.h"
#include "p2p/extension_handlers.h"
#include "p2p/lighthouse_message.h"
#include "p2p/node_state.h"
#include "p2p/version_handshake.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/log.h"
#include "util/random.h"
#include "util/sanitize.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

bool IsBloomCommand(const std::string& strCommand)
{
    return strCommand == NetCommand::FILTERLOAD || strCommand == NetCommand::FILTERADD ||
           strCommand == NetCommand::FILTERCLEAR;
}

// Bloom commands to a node that offers no bloom service: refused from peers that know better,
// tolerated from older ones unless "-enforcenodebloom". True when the message is refused.
bool RefusedBloomCommand(CNode* pfrom, const std::string& strCommand)
{
    if ((pfrom->nOurServices & NODE_BLOOMFILTER) || !IsBloomCommand(strCommand)) return false;
    if (pfrom->nPeerVersion >= SENDHEADERS_VERSION) {
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 100);
        return true;
    }
    if (GetArgBool("-enforcenodebloom", DEFAULT_ENFORCENODEBLOOM)) {
        pfrom->fDisconnectRequested = true;
        return true;
    }
    return false;
}

bool IsKnownCommand(const std::string& strCommand)
{
    const std::vector<std::string>& commands = GetAllNetMessageTypes();
    return std::find(commands.begin(), commands.end(), strCommand) != commands.end();
}

// The commands the peer logic does not handle itself: the masternode layer's, governance's and
// the mixing layer's go to their handlers, unknown ones are only logged.
bool ProcessOtherMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, CConnman& connman)
{
    if (IsKnownCommand(strCommand)) {
        ProcessExtensionMessage(pfrom, strCommand, vRecv, connman);
    } else {
        LogPrint("net", "Unknown command \"%s\" from peer=%d\n", SanitizeText(strCommand), pfrom->nId);
    }
    return true;
}

} // namespace

bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived,
                    CConnman& connman, std::atomic<bool>& interruptMsgProc)
{
    RandAddSeedPerfmon();
    LogPrint("net", "received: %s (%u bytes) peer=%d\n", SanitizeText(strCommand), vRecv.size(), pfrom->nId);

    if (IsArgSet("-dropmessagestest") &&
        GetRand(static_cast<uint64_t>(GetArgInt64("-dropmessagestest", 0))) == 0) {
        LogPrintf("dropmessagestest DROPPING RECV MESSAGE\n");
        return true;
    }

    if (RefusedBloomCommand(pfrom, strCommand)) return false;

    if (strCommand == NetCommand::VERSION) return ProcessVersionMessage(pfrom, vRecv, connman);

    if (pfrom->nPeerVersion == 0) {
        // Nothing before "version".
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 1);
        return false;
    }

    const bool fLoadingBlocks = fImporting || fReindex;
    if (strCommand == NetCommand::VERACK) return ProcessVerackMessage(pfrom, connman);
    // The base commands and the chain commands never share a name, so testing these before
    // "headers" and "block" keeps the dispatch order.
    const std::optional<bool> fBaseResult =
        ProcessBaseMessage(pfrom, strCommand, vRecv, nTimeReceived, connman, interruptMsgProc);
    if (fBaseResult) return *fBaseResult;
    if (strCommand == NetCommand::HEADERS && !fLoadingBlocks) return ProcessHeadersMessage(pfrom, vRecv, connman);
    if (strCommand == NetCommand::BLOCK && !fLoadingBlocks) return ProcessBlockMessage(pfrom, vRecv, connman);
    if (strCommand == NetCommand::ALERT && fAlerts) return ProcessAlertMessage(pfrom, vRecv, connman);
    if (strCommand == NetCommand::LHNOTICE) return ProcessLighthouseNoticeMessage(pfrom, vRecv, connman);
    return ProcessOtherMessage(pfrom, strCommand, vRecv, connman);
}
