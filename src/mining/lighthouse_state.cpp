/*
 * Keeps the process's single record of the held notice, its checking rules, the reported version,
 * the tip height and the warning flags. InitLighthouse has to run first, because it fills in the
 * rules and may reload a saved notice. After that, new notices and new tips both change the record
 * under cs_lighthouse and ask UpdateLighthouseState which warnings fall due. Those are queued
 * under the lock and delivered after its release. Getters of the guarded state return copies, so
 * callers can go on without the lock.
 */
#include "mining/lighthouse_state.h"

#include "chain/chain_warnings.h"
#include "chainparams/chainparams.h"
#include "mining/lighthouse_file.h"
#include "mining/lighthouse_notify.h"
#include "serialize/version.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/datadir.h"
#include "util/format.h"
#include "util/log.h"
#include "validation/lighthouse_tip.h"

#include <exception>
#include <optional>
#include <vector>

// Has to let the owning thread lock it again: InitLighthouse holds it while LoadSavedNotice calls
// Verify, which takes it too.
CCriticalSection cs_lighthouse;

namespace {

struct CLighthouseState {
    CLighthouseNotice notice;
    CLighthouseRules rules{"", {}, DEFAULT_LIGHTHOUSE_COIN};
    bool fFuse = DEFAULT_LIGHTHOUSE_FUSE;
    int32_t nReportedVersion = CLIENT_VERSION;
    int32_t nTipHeight = -1;
    bool fWarnedOutdated = false;
    bool fWarnedDeadline = false;
};

// Guarded by cs_lighthouse.
CLighthouseState lighthouseState;

// The warnings the state makes due now, their flags set. Requires cs_lighthouse.
std::vector<std::string> UpdateLighthouseState()
{
    CLighthouseState& s = lighthouseState;
    return DueLighthouseWarnings(s.notice, s.nReportedVersion, s.nTipHeight, s.fFuse, s.fWarnedOutdated,
                                 s.fWarnedDeadline);
}

// Steps 6 to 8 of loading: the saved notice becomes the held one when it verifies. Requires
// cs_lighthouse.
void LoadSavedNotice()
{
    std::optional<CLighthouseNotice> saved;
    try {
        saved = ReadLighthouseFile(GetLighthouseDataPath());
    } catch (const std::exception& e) {
        LogPrintf("Kelbrin Lighthouse: could not read saved notice: %s\n", e.what());
        return;
    }
    // No notice was read, which is not logged, unlike the failures before and after this.
    if (!saved) return;
    std::string strError;
    if (!saved->Verify(strError)) {
        LogPrintf("Kelbrin Lighthouse: ignoring saved notice: %s\n", strError);
        return;
    }
    // No warnings are computed here. For an out-of-date node they come with the next recorded tip,
    // the flags still being clear.
    lighthouseState.notice = *saved;
    LogPrintf("Kelbrin Lighthouse: loaded notice #%d (minimum version %d, deadline block %d)\n", saved->nSequence,
              saved->nMinVersion, saved->nDeadlineHeight);
}

} // namespace

void InitLighthouse(const CChainParams& chainparams)
{
    SetLighthouseWarningFunction(&GetLighthouseWarning);
    SetLighthouseTipHeightFunction(&RecordLighthouseTipHeight);

    LOCK(cs_lighthouse);
    // Replaces the whole record, so a held notice, tip height or warning flag from an earlier call
    // does not survive. The rules must be filled in before LoadSavedNotice, whose check reads
    // them.
    lighthouseState = CLighthouseState();
    CLighthouseState& s = lighthouseState;
    s.rules.strNetworkID = chainparams.NetworkIDString();
    s.rules.vchKey = chainparams.LighthouseKey();
    s.rules.strExpectedCoin = GetArgString("-lighthousecoin", DEFAULT_LIGHTHOUSE_COIN);
    s.fFuse = GetArgBool("-lighthousefuse", DEFAULT_LIGHTHOUSE_FUSE);
    if (s.rules.strNetworkID == CBaseChainParams::REGTEST && IsArgSet("-lighthouseclientversion")) {
        s.nReportedVersion = static_cast<int32_t>(GetArgInt64("-lighthouseclientversion", CLIENT_VERSION));
    }
    // Returning here leaves the held sequence at 0 and the file unread; with an empty key, later
    // notices are refused as well.
    if (s.rules.vchKey.empty()) {
        LogPrintf("Kelbrin Lighthouse: no key for network %s - switched off\n", s.rules.strNetworkID);
        return;
    }
    LoadSavedNotice();
    LogPrintf("Kelbrin Lighthouse: on (this node reports version %d%s)\n", s.nReportedVersion,
              s.fFuse ? ", fuse set" : "");
}

bool ProcessLighthouseNotice(const CLighthouseNotice& notice, std::string* pstrError)
{
    {
        LOCK(cs_lighthouse);
        CLighthouseState& s = lighthouseState;
        std::string strError;
        if (!VerifyLighthouseNotice(notice, s.rules, strError)) {
            if (pstrError) *pstrError = strError;
            return false;
        }
        // Equal numbers are refused too: with #5 held, #4 and #5 are turned away and #6 replaces
        // it. Sequence 0 means nothing is held yet, so the first verified notice passes.
        if (s.notice.nSequence != 0 && s.notice.nSequence >= notice.nSequence) {
            if (pstrError) {
                *pstrError =
                    FormatToString("already have notice #%d (this one is #%d)", s.notice.nSequence, notice.nSequence);
            }
            return false;
        }
        // The notice counts as held from here, even when saving fails below. Clearing both flags
        // lets a node already warned about #5 be warned afresh about #6.
        s.notice = notice;
        s.fWarnedOutdated = false;
        s.fWarnedDeadline = false;

        // Saving under cs_lighthouse keeps the file in step with the order of acceptance: a slower
        // thread cannot write an older notice over a newer one.
        const boost::filesystem::path path = GetLighthouseDataPath();
        if (!SaveLighthouseFile(path, notice)) {
            LogPrintf("Kelbrin Lighthouse: could not save notice to %s\n", LighthouseTemporaryPath(path).string());
        }
        LogPrintf("Kelbrin Lighthouse: new notice #%d - minimum version %d, deadline block %d: %s\n", notice.nSequence,
                  notice.nMinVersion, notice.nDeadlineHeight, notice.strMessage);
        PostLighthouseNotifications(UpdateLighthouseState());
    }
    // The inner block has ended, so cs_lighthouse is free while a message box may wait for the
    // user. This drains the whole queue, which can include warnings posted by another thread.
    DeliverLighthouseNotifications();
    return true;
}

CLighthouseNotice GetLighthouseNotice()
{
    LOCK(cs_lighthouse);
    return lighthouseState.notice;
}

boost::filesystem::path GetLighthouseDataPath()
{
    return GetDataDirectory(true) / "lighthouse.dat";
}

CLighthouseRules GetLighthouseRules()
{
    LOCK(cs_lighthouse);
    return lighthouseState.rules;
}

CLighthouseStatus GetLighthouseStatus()
{
    LOCK(cs_lighthouse);
    const CLighthouseState& s = lighthouseState;
    return MakeLighthouseStatus(s.notice, s.nReportedVersion, s.nTipHeight, s.fFuse);
}

int32_t GetLighthouseClientVersion()
{
    LOCK(cs_lighthouse);
    return lighthouseState.nReportedVersion;
}

void RecordLighthouseTipHeight(int nHeight)
{
    // Carries the result out of the locked block, so that scheduling happens without cs_lighthouse
    // and is skipped for a tip that makes no warning due.
    bool fDue = false;
    {
        LOCK(cs_lighthouse);
        lighthouseState.nTipHeight = nHeight;
        const std::vector<std::string> warnings = UpdateLighthouseState();
        PostLighthouseNotifications(warnings);
        fDue = !warnings.empty();
    }
    if (fDue) ScheduleLighthouseNotifications();
}

bool IsPeerOutdated(const std::string& strUserAgent)
{
    return IsPeerOutdatedUnder(GetLighthouseStatus(), strUserAgent);
}

std::string GetLighthouseWarning()
{
    return LighthouseWarningText(GetLighthouseStatus());
}
