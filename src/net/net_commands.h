// The command names of the peer-to-peer protocol: the texts of the 12-byte command field of the
// message header. Every sender and handler names a command through these constants.
#ifndef ZORVANE_NET_NET_COMMANDS_H
#define ZORVANE_NET_NET_COMMANDS_H

#include <string>
#include <vector>

namespace NetCommand {
inline constexpr const char* VERSION = "version";
inline constexpr const char* VERACK = "verack";
inline constexpr const char* ADDR = "addr";
inline constexpr const char* INV = "inv";
inline constexpr const char* GETDATA = "getdata";
inline constexpr const char* MERKLEBLOCK = "merkleblock";
inline constexpr const char* GETBLOCKS = "getblocks";
inline constexpr const char* GETHEADERS = "getheaders";
inline constexpr const char* TX = "tx";
inline constexpr const char* HEADERS = "headers";
inline constexpr const char* BLOCK = "block";
inline constexpr const char* GETADDR = "getaddr";
inline constexpr const char* MEMPOOL = "mempool";
inline constexpr const char* PING = "ping";
inline constexpr const char* PONG = "pong";
inline constexpr const char* ALERT = "alert";
inline constexpr const char* NOTFOUND = "notfound";
inline constexpr const char* FILTERLOAD = "filterload";
inline constexpr const char* FILTERADD = "filteradd";
inline constexpr const char* FILTERCLEAR = "filterclear";
inline constexpr const char* REJECT = "reject";
inline constexpr const char* SENDHEADERS = "sendheaders";
// SwiftLock lock request and vote.
inline constexpr const char* SX = "sx";
inline constexpr const char* TXLVOTE = "txlvote";
inline constexpr const char* SPORK = "spork";
inline constexpr const char* GETSPORKS = "getsporks";
// Lighthouse upgrade notice.
inline constexpr const char* LHNOTICE = "lhnotice";
// Masternode payment vote and payment sync request, announcement, ping.
inline constexpr const char* MNW = "mnw";
inline constexpr const char* MNGET = "mnget";
inline constexpr const char* MNB = "mnb";
inline constexpr const char* MNP = "mnp";
// Mixing.
inline constexpr const char* NXA = "nxa";
inline constexpr const char* NXI = "nxi";
inline constexpr const char* NXF = "nxf";
inline constexpr const char* NXS = "nxs";
inline constexpr const char* NXC = "nxc";
inline constexpr const char* NXSU = "nxsu";
inline constexpr const char* NXTX = "nxtx";
inline constexpr const char* NXQ = "nxq";
// Masternode list request and sync status count.
inline constexpr const char* NXEG = "nxeg";
inline constexpr const char* SSC = "ssc";
// Governance.
inline constexpr const char* GOVSYNC = "govsync";
inline constexpr const char* GOVOBJ = "govobj";
inline constexpr const char* GOVOBJVOTE = "govobjvote";
// Masternode verification.
inline constexpr const char* MNV = "mnv";

// Names that only inventory types carry: no message is sent or handled under them.
inline constexpr const char* MNWB = "mnwb";
inline constexpr const char* MVOTE = "mvote";
inline constexpr const char* MPROP = "mprop";
inline constexpr const char* FBS = "fbs";
inline constexpr const char* FBVOTE = "fbvote";
inline constexpr const char* MNQUORUM = "mn quorum";
} // namespace NetCommand

// The 45 commands of the protocol in their fixed order (traffic is counted per command). Built on
// first use, never changed afterwards; safe from any thread.
const std::vector<std::string>& GetAllNetMessageTypes();

// What is kept per command (the log's quota of a line every command shares) is keyed by this: the
// text of GetAllNetMessageTypes for a command of the protocol, the shared "*other*" for any other
// text a peer sends. The key lives as long as the program; safe from any thread.
const char* CommandKey(const std::string& command);

#endif // ZORVANE_NET_NET_COMMANDS_H
