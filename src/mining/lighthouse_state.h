// The node's one Lighthouse state: the held upgrade notice with the rules it is checked against,
// the version the node reports, the last tip height and the one-time warning flags, guarded by
// cs_lighthouse. Lock order: cs_main before cs_lighthouse; nothing here takes cs_main, and the
// warnings are delivered only once cs_lighthouse is released (lighthouse_notify.h).
#ifndef ZORVANE_MINING_LIGHTHOUSE_STATE_H
#define ZORVANE_MINING_LIGHTHOUSE_STATE_H

#include "mining/lighthouse_notice.h"
#include "mining/lighthouse_status.h"
#include "util/sync.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

class CChainParams;

inline constexpr bool DEFAULT_LIGHTHOUSE_FUSE = false;
inline constexpr const char* DEFAULT_LIGHTHOUSE_COIN = "QVXO";

extern CCriticalSection cs_lighthouse;

// Start-up, once, before the user agent is built and before the first tip change: starts from
// the initial state, takes the network and its key from chainparams, reads "-lighthousecoin",
// "-lighthousefuse" and, on regtest only, "-lighthouseclientversion", and loads "lighthouse.dat"
// when the network has a key (a missing, unreadable or unverifiable file leaves no notice and is
// not touched). Installs GetLighthouseWarning into the chain's warnings and
// RecordLighthouseTipHeight as the tip-height listener. Raises no warning. Takes cs_lighthouse.
void InitLighthouse(const CChainParams& chainparams);

// Checks the notice and, when it is newer than the held one, holds it, saves it to
// "lighthouse.dat" (a failed save is logged and changes nothing else) and delivers the warnings it
// makes due, on the calling thread once cs_lighthouse is released. False, with the reason in
// *pstrError when given, for a notice that fails its checks or is not newer. Takes cs_lighthouse;
// must not be called with it held.
bool ProcessLighthouseNotice(const CLighthouseNotice& notice, std::string* pstrError);

// A copy of the held notice (sequence 0: none). Takes cs_lighthouse.
CLighthouseNotice GetLighthouseNotice();

// "lighthouse.dat" in the network data directory.
boost::filesystem::path GetLighthouseDataPath();

// What notices are checked against now. Takes cs_lighthouse.
CLighthouseRules GetLighthouseRules();

// A snapshot of the status. Takes cs_lighthouse.
CLighthouseStatus GetLighthouseStatus();

// The client version this node reports: 5020200 unless "-lighthouseclientversion" changed it on
// regtest. The user agent carries it. Takes cs_lighthouse.
int32_t GetLighthouseClientVersion();

// A new active tip (connected or disconnected): records its height and queues the warnings it makes
// due for the scheduler set with SetLighthouseScheduler. Called by the tip update with cs_main held;
// takes cs_lighthouse.
void RecordLighthouseTipHeight(int nHeight);

// Whether the peer with this (sanitised) user agent runs a version the held notice calls out of
// date, once its deadline is reached; never on an out-of-date node. Takes cs_lighthouse.
bool IsPeerOutdated(const std::string& strUserAgent);

// The chain warning of the held notice (LighthouseWarningText of the status). Takes cs_lighthouse.
std::string GetLighthouseWarning();

#endif // ZORVANE_MINING_LIGHTHOUSE_STATE_H
