#include "textforms/tx_hex.h"

#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/strencodings.h"

#include <exception>
#include <vector>

namespace {

// Reads one value of type T from hex text. Every fault of the bytes (end of data, an oversized
// count, memory exhaustion) is a std::exception from the stream or the framework and becomes a
// false result; anything else is not ours to swallow.
template <typename T>
bool DecodeHex(T& target, const std::string& strHex)
{
    if (!IsHexString(strHex)) return false;
    const std::vector<unsigned char> data = ParseHex(strHex);
    CDataStream ss(data, SER_NETWORK, PROTOCOL_VERSION);
    try {
        ss >> target;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

bool DecodeHexTx(CTransaction& tx, const std::string& strHexTx) { return DecodeHex(tx, strHexTx); }

bool DecodeHexBlk(CBlock& block, const std::string& strHexBlk) { return DecodeHex(block, strHexBlk); }

std::string EncodeHexTx(const CTransaction& tx)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << tx;
    return HexEncode(ss.begin(), ss.end());
}
