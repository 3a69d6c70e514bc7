// What the peer logic asks of the Lighthouse layer: the signed upgrade notice the node holds (sent
// to every peer at the handshake), whether a peer runs a version the notice says is out of date
// (its headers and blocks are then ignored), the acceptance of a notice a peer sent, and its relay.
//
// The defaults are those of a node whose Lighthouse layer holds no notice and has no key: no
// notice (sequence 0), no peer out of date, every notice refused with "Lighthouse has no key on
// this network", nothing to relay. The Lighthouse layer installs its own at start-up, before the
// network threads run.
#ifndef ZORVANE_P2P_LIGHTHOUSE_HOOKS_H
#define ZORVANE_P2P_LIGHTHOUSE_HOOKS_H

#include "serialize/serialize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CConnman;

// The longest notice message a peer may send; a longer one fails the read with
// "String length limit exceeded".
inline constexpr size_t MAX_LIGHTHOUSE_MESSAGE_LENGTH = 256;

// A signed upgrade notice in its wire form (the "lhnotice" payload). Held when nSequence is not 0.
struct CLighthouseNotice {
    int32_t nVersion = 1;
    std::string strCoin;
    int64_t nSequence = 0;
    int32_t nMinVersion = 0;
    int32_t nDeadlineHeight = 0;
    std::string strMessage;
    std::vector<unsigned char> vchSig;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, strCoin, nSequence, nMinVersion, nDeadlineHeight,
                  LIMITED_STRING(strMessage, MAX_LIGHTHOUSE_MESSAGE_LENGTH), vchSig);
    }
};

class CLighthouseHooks
{
public:
    virtual ~CLighthouseHooks() = default;

    // A copy of the held notice.
    virtual CLighthouseNotice GetLighthouseNotice() const;
    // Whether the client version in the peer's (sanitized) user agent is below the held notice's
    // minimum once its deadline is reached.
    virtual bool IsPeerOutdated(const std::string& strUserAgent) const;
    // Checks the notice and holds it when it is newer than the one held; false with the reason in
    // strError otherwise.
    virtual bool ProcessLighthouseNotice(const CLighthouseNotice& notice, std::string& strError);
    // Sends the held notice to every fully connected peer.
    virtual void RelayLighthouseNotice(CConnman& connman);
};

// Installs the Lighthouse layer's implementation; null brings back the defaults. Thread-safe, but
// meant for start-up and tests.
void SetLighthouseHooks(std::shared_ptr<CLighthouseHooks> hooks);
// The installed implementation (or the defaults). Any thread.
std::shared_ptr<CLighthouseHooks> GetLighthouseHooks();

#endif // ZORVANE_P2P_LIGHTHOUSE_HOOKS_H
