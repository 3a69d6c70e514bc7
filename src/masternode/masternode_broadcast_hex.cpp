/*
 * Turns a list of announcements into hex text and back through a network stream. Both directions
 * use one fixed version, so they agree on the byte layout.
 */
#include "masternode/masternode_broadcast_hex.h"

#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <exception>

namespace {

constexpr int MNB_HEX_VERSION = 70208;

} // namespace

std::string EncodeHexMnbVector(const std::vector<CMasternodeBroadcast>& vecMnb)
{
    CDataStream ss(SER_NETWORK, MNB_HEX_VERSION);
    ss << vecMnb;
    return HexEncode(ss.begin(), ss.end());
}

bool DecodeHexMnbVector(const std::string& strHexMnb, std::vector<CMasternodeBroadcast>& vecMnbOut)
{
    vecMnbOut.clear();
    if (!IsHexString(strHexMnb)) return false;
    CDataStream ss(ParseHex(strHexMnb), SER_NETWORK, MNB_HEX_VERSION);
    try {
        ss >> vecMnbOut;
    } catch (const std::exception&) {
        // A read that throws midway may leave some announcements behind; the caller gets none of
        // them.
        vecMnbOut.clear();
        return false;
    }
    return true;
}
