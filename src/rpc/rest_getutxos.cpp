// The unspent-output query of the REST interface.
#include "rpc/rest.h"

#include "chain/chainstate_globals.h"
#include "mempool/coins_view_mempool.h"
#include "mempool/txmempool.h"
#include "primitives/coins.h"
#include "rpc/chain_state_guard.h"
#include "rpc/parameters.h"
#include "rpc/rest_handlers.h"
#include "rpc/tx_json.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/char_classes.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <cstdint>
#include <ios>
#include <vector>

namespace {

// One found output: its height (the pool's height for a pool output) and the output itself,
// written after a zero word that takes the place of the transaction version.
struct RESTCoin {
    uint32_t nHeight = 0;
    CTxOut out;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        // Serves both directions: writing puts out the zero word, and reading takes that word in
        // here and drops it. Clients decode the three fields by position, so their order is part
        // of the format.
        uint32_t nTxVerDummy = 0;
        READWRITE(nTxVerDummy);
        READWRITE(nHeight);
        READWRITE(out);
    }
};

// The outpoints of the path parts after the prefix ("checkmempool" first sets fCheckMemPool);
// false for a part that is not <hex txid>-<int32 index>.
bool OutpointsFromURI(const std::vector<std::string>& uriParts, bool& fCheckMemPool, std::vector<COutPoint>& vOutPoints)
{
    size_t i = 0;
    // The keyword counts only as the first part. Alone it adds no outpoint, which RESTGetUTXOs
    // then refuses as an empty request.
    if (!uriParts.empty() && uriParts[0] == "checkmempool") {
        fCheckMemPool = true;
        i = 1;
    }
    for (; i < uriParts.size(); i++) {
        const std::string& part = uriParts[i];
        const std::string::size_type dash = part.find('-');
        const std::string strTxid = part.substr(0, dash);
        const std::string strOutput = dash == std::string::npos ? part : part.substr(dash + 1);
        int32_t nOutput;
        if (!ParseInt32(strOutput, &nOutput) || !IsHexString(strTxid)) return false;
        // "ab12-3" is split at its first dash into the id text "ab12" and index 3. A second dash
        // stays with the index as its sign, and the cast wraps a negative value: -1 becomes
        // 4294967295.
        vOutPoints.emplace_back(uint256S(strTxid), static_cast<uint32_t>(nOutput));
    }
    return true;
}

// The binary request: a check-mempool byte and a vector of outpoints; bytes after it are
// ignored. False when it does not read.
bool OutpointsFromBinary(const std::vector<unsigned char>& body, bool& fCheckMemPool, std::vector<COutPoint>& vOutPoints)
{
    try {
        CDataStream oss(body, SER_NETWORK, PROTOCOL_VERSION);
        uint8_t fCheck = 0;
        oss >> fCheck;
        oss >> vOutPoints;
        // Passed on only after both reads have succeeded. A failed read may leave vOutPoints
        // partly filled, so a caller must drop it on false, as RESTGetUTXOs does by replying with
        // an error.
        if (fCheck) fCheckMemPool = true;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return true;
}

// The hex form of a request body: hex pairs, white space allowed around and between them, and
// nothing else. False for any other character or an odd digit, which would otherwise read as the
// end of the query.
bool BytesFromHexBody(const std::string& text, std::vector<unsigned char>& bytes)
{
    bytes = ParseHex(text);
    const size_t nSpace = static_cast<size_t>(std::count_if(text.begin(), text.end(), IsSpaceChar));
    // ParseHex stops at the first thing it cannot pair, so a text read to its end has two digits
    // for each byte. "0a 1b" gives 5 - 1 = 4 against 2 * 2 and passes; "0a 1" gives 4 - 1 = 3
    // against 2 and fails.
    return text.size() - nSpace == 2 * bytes.size();
}

} // namespace

// Path and body are two ways to fill the same vOutPoints and fCheckMemPool, and using both is
// refused. The lookup copies its results out under the locks, and the reply is built from those
// copies after the locks are released.
bool RESTGetUTXOs(HTTPRequest* req, const std::string& strURIPart)
{
    if (!CheckRESTWarmup(req)) return false;
    std::string param;
    const RESTResponseFormat rf = ParseDataFormat(param, strURIPart);

    std::vector<std::string> uriParts;
    // Drops the leading slash, so "/checkmempool/ab12-3" gives two parts. A param of one character
    // or none leaves uriParts empty.
    if (param.length() > 1) {
        const std::string strUriParams = param.substr(1);
        boost::split(uriParts, strUriParams, boost::is_any_of("/"));
    }

    const std::string strRequestMutable = req->ReadBody();
    if (strRequestMutable.empty() && uriParts.empty()) {
        return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Error: empty request");
    }

    bool fCheckMemPool = false;
    std::vector<COutPoint> vOutPoints;
    const bool fInputParsed = !uriParts.empty();
    if (fInputParsed) {
        if (!OutpointsFromURI(uriParts, fCheckMemPool, vOutPoints)) {
            return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Parse error");
        }
        if (vOutPoints.empty()) return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Error: empty request");
    }

    switch (rf) {
    case RESTResponseFormat::HEX:
    case RESTResponseFormat::BINARY: {
        // For BINARY these raw bytes are the request; for HEX the decoded ones replace them. A hex
        // body of white space alone decodes to nothing and counts as no body.
        std::vector<unsigned char> body(strRequestMutable.begin(), strRequestMutable.end());
        if (rf == RESTResponseFormat::HEX && !BytesFromHexBody(strRequestMutable, body)) {
            return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Parse error: the request body is not hex");
        }
        if (body.empty() && !fInputParsed) return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Error: empty request");
        if (!body.empty()) {
            if (fInputParsed) {
                return RESTError(req, HTTP_INTERNAL_SERVER_ERROR,
                                 "Combination of URI scheme inputs and raw post data is not allowed");
            }
            if (!OutpointsFromBinary(body, fCheckMemPool, vOutPoints)) {
                return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Parse error");
            }
        }
        break;
    }
    // A body is ignored for JSON, so the outpoints must come from the path.
    case RESTResponseFormat::JSON:
        if (!fInputParsed) return RESTError(req, HTTP_INTERNAL_SERVER_ERROR, "Error: empty request");
        break;
    case RESTResponseFormat::UNDEF:
        return RESTUnknownFormat(req);
    }

    if (vOutPoints.size() > REST_MAX_OUTPOINTS) {
        return RESTError(req, HTTP_INTERNAL_SERVER_ERROR,
                         FormatToString("Error: max outpoints exceeded (max: %d, tried: %d)", REST_MAX_OUTPOINTS,
                                        vOutPoints.size()));
    }

    // One bit per outpoint, rounded up to whole bytes: 8 outpoints give 15 / 8 = 1 byte, 9 give 16
    // / 8 = 2.
    std::vector<unsigned char> bitmap((vOutPoints.size() + 7) / 8);
    std::string bitmapStringRepresentation;
    std::vector<RESTCoin> outs;
    int nChainHeight;
    uint256 hashTip;
    {
        // Held across the lookups and the reading of the tip, so that the reported height and hash
        // belong to the same state as the coins.
        LOCK2(cs_main, mempool.cs);
        RequireChainState();
        // Only satisfies the constructor of view; SetBackend replaces it before the first lookup.
        // viewMempool is declared outside the branch because view still refers to it in the loop.
        CCoinsView viewDummy;
        CCoinsViewCache view(&viewDummy);
        CCoinsViewMemPool viewMempool(pcoinsTip.get(), mempool);
        if (fCheckMemPool) {
            view.SetBackend(viewMempool);
        } else {
            view.SetBackend(*pcoinsTip);
        }
        for (size_t i = 0; i < vOutPoints.size(); i++) {
            Coin coin;
            // The pool's IsSpent is asked with either backend, so an output it reports as spent is
            // a miss even without "checkmempool".
            const bool hit = view.GetCoin(vOutPoints[i], coin) && !mempool.IsSpent(vOutPoints[i]);
            bitmapStringRepresentation.append(hit ? "1" : "0");
            if (hit) {
                // Bits fill each byte from the lowest up: index 10 sets bit 2 of byte 1. Hit,
                // miss, hit gives the text "101" and the byte 5. Misses leave no entry in outs, so
                // a reader pairs its entries with the set bits in order.
                bitmap[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
                RESTCoin restCoin;
                restCoin.nHeight = coin.nHeight;
                restCoin.out = std::move(coin.out);
                outs.push_back(std::move(restCoin));
            }
        }
        nChainHeight = chainActive.Height();
        hashTip = chainActive.Tip()->GetBlockHash();
    }

    if (rf == RESTResponseFormat::JSON) {
        UniValue objGetUTXOResponse(UniValue::VOBJ);
        objGetUTXOResponse.pushKV("chainHeight", nChainHeight);
        objGetUTXOResponse.pushKV("chaintipHash", hashTip.GetHex());
        objGetUTXOResponse.pushKV("bitmap", bitmapStringRepresentation);
        UniValue utxos(UniValue::VARR);
        for (const RESTCoin& coin : outs) {
            UniValue utxo(UniValue::VOBJ);
            utxo.pushKV("height", static_cast<int64_t>(coin.nHeight));
            utxo.pushKV("value", ValueFromAmount(coin.out.nValue));
            UniValue o(UniValue::VOBJ);
            ScriptPubKeyToJSON(coin.out.scriptPubKey, o, true);
            utxo.pushKV("scriptPubKey", o);
            utxos.push_back(utxo);
        }
        objGetUTXOResponse.pushKV("utxos", utxos);
        return RESTReplyJSON(req, objGetUTXOResponse);
    }
    CDataStream ssGetUTXOResponse(SER_NETWORK, PROTOCOL_VERSION);
    // HEX and BINARY share these bytes, and RESTReply does the hex encoding. Readers decode by
    // position, so the order is fixed.
    ssGetUTXOResponse << nChainHeight << hashTip << bitmap << outs;
    return RESTReply(req, rf, ssGetUTXOResponse.str());
}
