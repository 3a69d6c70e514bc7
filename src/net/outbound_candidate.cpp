/*
 * Decides how a pass of outbound connecting uses its slot and draws the address to try. The timer
 * carries its deadline from one pass to the next, while the search keeps only a try counter and
 * takes the rest from its arguments. Neither opens a connection.
 */
#include "net/outbound_candidate.h"

#include "net/peer_address.h"
#include "net/poisson_send_time.h"

CFeelerTimer::CFeelerTimer(int64_t nStartMicros) : nNextFeelerMicros(NextPoissonSendTime(nStartMicros, FEELER_INTERVAL)) {}

OutboundSlotUse CFeelerTimer::Decide(int nOutbound, int nMaxOutbound, int64_t nNowMicros)
{
    if (nOutbound < nMaxOutbound) return OutboundSlotUse::FULL;
    if (nNowMicros <= nNextFeelerMicros) return OutboundSlotUse::NONE;
    // The next time is drawn from now, not from the old deadline, so a timer that expired long ago
    // yields one feeler and not a burst.
    nNextFeelerMicros = NextPoissonSendTime(nNowMicros, FEELER_INTERVAL);
    return OutboundSlotUse::FEELER;
}

std::optional<CAddrManEntry> FindOutboundCandidate(const AddressSelection& select, bool fFeeler,
                                                   const OutboundCandidateRules& rules, const CThreadStopFlag& stop)
{
    int nTries = 0;
    while (!stop.IsSet()) {
        const CAddrManEntry addr = select(fFeeler);

        // Drawing again would most likely give more of the same: the pass ends.
        if (!addr.IsValid() || rules.connectedGroups.count(addr.GetGroup()) > 0 || rules.isLocal(addr)) break;

        // Counted before the filters, so a passed-over draw uses up a try: the 100th draw can
        // still be returned, the 101st ends the search.
        if (++nTries > MAX_CANDIDATE_TRIES) break;

        if (rules.isLimited(addr)) continue;
        if ((addr.nServices & NODE_NETWORK) == 0) continue;
        // An address attempted 599 seconds ago is passed over up to try 29 and accepted from try
        // 30; one on another port is accepted from try 50.
        if (rules.nNow - addr.nLastAttemptTime < RECENT_ATTEMPT_SECONDS && nTries <= RECENT_ATTEMPT_TRIES) continue;
        if (addr.GetPort() != rules.nDefaultPort && nTries <= NON_DEFAULT_PORT_TRIES) continue;
        return addr;
    }
    return std::nullopt;
}
