// The Lighthouse upgrade notice: a signed record naming the lowest client version still up to
// date and the block height from which older nodes stop handing out mining work. Its one byte
// form is the "lhnotice" payload, the hex of "submitlighthouse" and the whole of "lighthouse.dat".
#ifndef ZORVANE_MINING_LIGHTHOUSE_NOTICE_H
#define ZORVANE_MINING_LIGHTHOUSE_NOTICE_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The longest message a notice may carry; a longer one does not even read ("String length limit
// exceeded").
inline constexpr size_t MAX_LIGHTHOUSE_MESSAGE_LENGTH = 256;
// The only notice format there is.
inline constexpr int32_t LIGHTHOUSE_NOTICE_FORMAT = 1;

class CLighthouseNotice
{
public:
    int32_t nVersion = LIGHTHOUSE_NOTICE_FORMAT;
    std::string strCoin;
    // 0: no notice. A held notice is replaced only by one with a higher number.
    int64_t nSequence = 0;
    // Packed as major x 1000000 + minor x 10000 + revision x 100 + build.
    int32_t nMinVersion = 0;
    int32_t nDeadlineHeight = 0;
    std::string strMessage;
    // DER-encoded secp256k1 signature over NoticeSigningHash.
    std::vector<unsigned char> vchSig;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        READWRITE(nVersion, strCoin, nSequence, nMinVersion, nDeadlineHeight,
                  LIMITED_STRING(strMessage, MAX_LIGHTHOUSE_MESSAGE_LENGTH), vchSig);
    }

    // Checks the notice against the process's Lighthouse state (network, key, expected coin), as
    // VerifyLighthouseNotice does. On failure strError gets the reason; on success it is left as
    // it was. Takes cs_lighthouse.
    bool Verify(std::string& strError) const;
};

// What a notice is checked against: the network it must have been signed for, that network's
// key (empty: Lighthouse is off) and the coin it must name.
struct CLighthouseRules {
    std::string strNetworkID;
    std::vector<unsigned char> vchKey;
    std::string strExpectedCoin;
};

// Double SHA-256 of the tag "Kelbrin Lighthouse notice", the network id and every field but the
// signature, each serialized. The network id makes a notice signed for one network fail on all
// others.
uint256 NoticeSigningHash(const CLighthouseNotice& notice, const std::string& strNetworkID);

// The checks in order, the first failure giving its reason: no key, a format other than 1, a
// different coin (byte-wise), a sequence, minimum version or deadline of 0 or below, a message
// over 256 bytes, then the key and signature. True leaves strError untouched. No lock.
bool VerifyLighthouseNotice(const CLighthouseNotice& notice, const CLighthouseRules& rules, std::string& strError);

#endif // ZORVANE_MINING_LIGHTHOUSE_NOTICE_H
