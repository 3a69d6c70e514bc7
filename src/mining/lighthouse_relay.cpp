#include "mining/lighthouse_relay.h"

#include "mining/lighthouse_state.h"
#include "net/connman.h"
#include "net/net_commands.h"

// Over a referenced copy of the node list rather than under cs_vNodes: sending takes each node's
// send lock, and the message handler, which holds a node's send lock while it bans a peer, then
// takes cs_vNodes (a relay from an RPC thread would wait for it the other way round).
void RelayLighthouseNotice(CConnman& connman)
{
    const CLighthouseNotice notice = GetLighthouseNotice();
    if (notice.nSequence == 0) return;
    const CNodeListCopy nodes(connman);
    for (CNode* pnode : nodes.Nodes()) {
        if (CConnman::IsNodeFullyConnected(pnode)) connman.SendMsg(pnode, 0, 0, NetCommand::LHNOTICE, notice);
    }
}
