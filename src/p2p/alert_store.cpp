/*
 * Keeps a map of alerts that the status texts read. ProcessAlert checks the newcomer, sweeps out
 * entries that it cancels or that have lapsed, then adds it unless a remaining entry cancels it.
 * GetAlertByHash and the warning scan read the same map under cs_mapAlerts.
 */
#include "p2p/alert_store.h"

#include "chain/chain_warnings.h"
#include "util/log.h"
#include "util/ui_interface.h"

#include <utility>

std::map<uint256, CAlert> mapAlerts;
CCriticalSection cs_mapAlerts;

bool CAlert::ProcessAlert(const std::vector<unsigned char>& vchPubKey, bool fThread)
{
    // Checked first, so an alert whose signature fails can neither cancel held alerts nor reach
    // the status bar.
    if (!CheckSignature(vchPubKey)) return false;
    if (!IsInEffect()) return false;
    if (nID == SPECIAL_ALERT_ID && !IsSpecialAlertForm()) return false;

    const uint256 hash = GetHash();
    {
        LOCK(cs_mapAlerts);
        for (auto it = mapAlerts.begin(); it != mapAlerts.end();) {
            const CAlert& alert = it->second;
            if (Cancels(alert)) {
                LogPrint("alert", "cancelling alert %d\n", alert.nID);
            } else if (!alert.IsInEffect()) {
                LogPrint("alert", "expiring alert %d\n", alert.nID);
            } else {
                ++it;
                continue;
            }
            // Must precede the erase, which destroys the key that it->first refers to.
            uiInterface.NotifyAlertChanged(it->first, CT_DELETED);
            it = mapAlerts.erase(it);
        }

        for (const auto& held : mapAlerts) {
            // The sweep asked what the newcomer cancels; this asks whether a surviving alert
            // cancels the newcomer.
            if (held.second.Cancels(*this)) {
                LogPrint("alert", "alert already cancelled by %d\n", held.second.nID);
                return false;
            }
        }

        mapAlerts.emplace(hash, *this);
        if (AppliesToMe()) {
            uiInterface.NotifyAlertChanged(hash, CT_NEW);
            Notify(strStatusBar, fThread);
        }
    }

    LogPrint("alert", "accepted alert %d, AppliesToMe()=%d\n", nID, AppliesToMe() ? 1 : 0);
    return true;
}

CAlert CAlert::GetAlertByHash(const uint256& hash)
{
    LOCK(cs_mapAlerts);
    const auto it = mapAlerts.find(hash);
    if (it != mapAlerts.end()) return it->second;
    return CAlert();
}

void InstallAlertWarningScan()
{
    SetAlertWarningScan([](int& nPriority, std::string& strStatusBar) {
        LOCK(cs_mapAlerts);
        for (const auto& held : mapAlerts) {
            const CAlert& alert = held.second;
            // Strictly greater, so a tie keeps the earlier text: from 0, alerts of 10, 50 and 50
            // leave the first 50 in hash order.
            if (alert.AppliesToMe() && alert.nPriority > nPriority) {
                nPriority = alert.nPriority;
                strStatusBar = alert.strStatusBar;
            }
        }
    });
}

void ClearHeldAlertsForTesting()
{
    LOCK(cs_mapAlerts);
    mapAlerts.clear();
}
