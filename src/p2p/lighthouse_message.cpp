/*
 * Feeds a peer's notice to the Lighthouse layer and, once it is accepted, triggers the relay.
 * Separately, a peer's user agent decides whether its chain data is skipped.
 */
#include "p2p/lighthouse_message.h"

#include "mining/lighthouse_relay.h"
#include "mining/lighthouse_state.h"
#include "net/node.h"
#include "util/log.h"

bool ProcessLighthouseNoticeMessage(CNode* pfrom, CDataStream& vRecv, CConnman& connman)
{
    CLighthouseNotice notice;
    vRecv >> notice;
    std::string strError;
    if (ProcessLighthouseNotice(notice, &strError)) {
        LogPrintf("Kelbrin Lighthouse: notice #%d received from peer=%d, passing it on\n", notice.nSequence, pfrom->nId);
        // The call carries no notice of its own, so it belongs after acceptance only.
        RelayLighthouseNotice(connman);
    } else {
        LogPrint("net", "Kelbrin Lighthouse: notice from peer=%d not used: %s\n", pfrom->nId, strError);
    }
    return true;
}

bool IgnoredAsOutdated(const CNode* pfrom, const std::string& strCommand)
{
    std::string strUserAgent;
    {
        // Copying under the lock lets the version check and the logging run without cs_peerStats.
        LOCK(pfrom->cs_peerStats);
        strUserAgent = pfrom->strSubVersion;
    }
    if (!IsPeerOutdated(strUserAgent)) return false;
    LogPrint("net", "Kelbrin Lighthouse: ignoring %s from out-of-date peer=%d (%s)\n", strCommand, pfrom->nId,
             strUserAgent);
    return true;
}
