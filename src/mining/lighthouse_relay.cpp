#include "mining/lighthouse_relay.h"

#include "mining/lighthouse_state.h"
#include "net/connman.h"
#include "net/net_commands.h"

void RelayLighthouseNotice(CConnman& connman)
{
    const CLighthouseNotice notice = GetLighthouseNotice();
    if (notice.nSequence == 0) return;
    LOCK(connman.cs_vNodes);
    for (CNode* pnode : connman.vNodes) {
        if (CConnman::IsNodeFullyConnected(pnode)) connman.SendMsg(pnode, 0, 0, NetCommand::LHNOTICE, notice);
    }
}
