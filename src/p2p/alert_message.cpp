/*
 * Turns a received alert into a stored and relayed one or into a penalty; the sender's
 * setKnownAlerts gains the hash only on acceptance, so a refused alert sent again is checked and
 * penalised again.
 */
#include "p2p/alert_message.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "net/connman.h"
#include "net/node.h"
#include "p2p/alert.h"
#include "p2p/node_state.h"

bool ProcessAlertMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CAlert alert;
    vRecv >> alert;
    const uint256 alertHash = alert.GetHash();
    {
        // Released before ProcessAlert takes cs_mapAlerts, which must come before any node's lock.
        LOCK(pfrom->cs_inventory);
        if (pfrom->setKnownAlerts.count(alertHash)) return true;
    }

    if (alert.ProcessAlert(Params().AlertKey())) {
        {
            LOCK(pfrom->cs_inventory);
            pfrom->setKnownAlerts.insert(alertHash);
        }
        LOCK(connman.cs_vNodes);
        for (CNode* pnode : connman.vNodes) {
            if (CConnman::IsNodeFullyConnected(pnode)) alert.RelayTo(pnode, connman);
        }
    } else {
        LOCK(cs_main);
        Misbehaving(pfrom->nId, 10);
    }
    return true;
}
