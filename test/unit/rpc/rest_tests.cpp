// The REST interface through the real HTTP server on 127.0.0.1, on the regtest chain fixture:
// every query in its three forms, the refusals with their texts, the unspent-output query by
// URI and by body, and the warm-up.
#include "chain_rpc_fixture.h"
#include "rpc_test_fixture.h"

#include "chain/block_read.h"
#include "rpc/block_json.h"
#include "rpc/blockchain.h"
#include "rpc/http_server.h"
#include "rpc/mempool_json.h"
#include "rpc/rest.h"
#include "rpc/tx_json.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

using nodetest::FixtureBlocks;
using rpctest::HttpClient;
using rpctest::HttpReply;
using ::testing::HasSubstr;

namespace {

// One found output as the binary getutxos answer carries it.
struct UtxoRecord {
    // The server sends 0 here, as the URI test checks; a default of 1 shows that the value was
    // really read.
    uint32_t nTxVer = 1;
    uint32_t nHeight = 0;
    CTxOut out;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int, int)
    {
        // One list serves both reading and writing, so the order of these fields is the byte order
        // of a record. Reordering them breaks the reading of the server's answer.
        READWRITE(nTxVer, nHeight, out);
    }
};

// The binary getutxos answer, read back.
struct UtxoAnswer {
    int32_t nHeight = 0;
    uint256 hashTip;
    std::vector<unsigned char> bitmap;
    std::vector<UtxoRecord> outs;
};

// Reads the fields in the order the server writes them: tip height, tip hash, bitmap, then the
// found outputs. The stream must end there, so a server that appended a field would fail each test
// that reads an answer through here.
UtxoAnswer ReadUtxoAnswer(const std::string& body)
{
    CDataStream ss(body.data(), body.data() + body.size(), SER_NETWORK, PROTOCOL_VERSION);
    UtxoAnswer a;
    ss >> a.nHeight >> a.hashTip >> a.bitmap >> a.outs;
    EXPECT_TRUE(ss.empty()) << "bytes after the answer";
    return a;
}

// The request body of the binary getutxos query.
std::string UtxoRequest(bool fCheckMemPool, const std::vector<COutPoint>& outpoints)
{
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    // The flag takes one byte, and the vector writes its count before the outpoints. A request for
    // no outpoints without the pool is therefore two zero bytes, which the body test sends as hex
    // "0000".
    ss << static_cast<uint8_t>(fCheckMemPool) << outpoints;
    return ss.str();
}

// A missing header gives an empty text, so the caller's comparison fails with a message where at()
// would throw.
std::string ContentType(const HttpReply& reply)
{
    const auto it = reply.headers.find("content-type");
    return it == reply.headers.end() ? "" : it->second;
}

// The leading slash lets several outpoints be joined as they are and put straight after
// "/rest/getutxos" or "/rest/getutxos/checkmempool".
std::string Outpoint(const uint256& hash, int n)
{
    return "/" + hash.GetHex() + "-" + std::to_string(n);
}

// Runs the REST handlers in a real server over the 150-block fixture chain. SetUp loads the chain,
// ends the warm-up and starts the server; TearDown closes the client, stops the server and then
// takes down the chain.
class RestTest : public rpctest::ChainRPCTest
{
protected:
    // Port 0 lets the system choose a free port, so tests running side by side do not collide.
    // StartServer has to ask for the real number afterwards.
    RestTest() : ChainRPCTest({"-rpcport=0"}) {}

    void SetUp() override
    {
        ChainRPCTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the chain would be loaded into a half-built node.
        if (HasFatalFailure()) return;
        LoadFixture();
        // The warm-up belongs to the process, so an earlier test may have ended it already. While
        // it lasts, queries get the 503 that RestWarmupTest expects.
        if (RPCIsInWarmup(nullptr)) SetRPCWarmupFinished();
        StartServer();
    }

    // REST is set up after the server's initialisation and before it starts to serve. An ASSERT
    // that fails here leaves fRunning false, and TearDown then skips the stopping calls.
    void StartServer()
    {
        ASSERT_TRUE(InitHTTPServer());
        ASSERT_TRUE(StartREST());
        ASSERT_TRUE(StartHTTPServer());
        fRunning = true;
        for (const CNetEndpoint& endpoint : GetHTTPBoundEndpoints()) {
            if (endpoint.ToStringIP() == "127.0.0.1") port = endpoint.GetPort();
        }
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // Its keep-alive connections would hold the server's stop until they time out.
        client.reset();
        // GoogleTest calls TearDown even when SetUp failed or skipped the test, so the server may
        // not be running here.
        if (fRunning) {
            InterruptHTTPServer();
            InterruptREST();
            StopREST();
            StopHTTPServer();
        }
        // The chain and the pool go last, because requests still being answered could read them
        // until the server has stopped.
        ChainRPCTest::TearDown();
    }

    HttpReply Get(const std::string& uri) { return client->Request(port, EVHTTP_REQ_GET, uri); }
    HttpReply Post(const std::string& uri, const std::string& body)
    {
        return client->Request(port, EVHTTP_REQ_POST, uri, {}, body);
    }

    // The reply must be a refusal with that status and text.
    void ExpectRefusal(const std::string& uri, int status, const std::string& text, const std::string& body = "")
    {
        SCOPED_TRACE(uri);
        // An empty body means GET, so this helper cannot check a POST without a body. Refusals end
        // in "\r\n", while the hex and JSON answers end in "\n".
        const HttpReply reply = body.empty() ? Get(uri) : Post(uri, body);
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, text + "\r\n");
        EXPECT_EQ(ContentType(reply), "text/plain");
    }

    // The three forms of one query: the binary body, hex of it and "\n", and the JSON text and "\n".
    void ExpectForms(const std::string& stem, const std::string& bytes, const UniValue& json)
    {
        // The stem has no extension. The three requests are made one after another against values
        // the caller worked out beforehand, so the chain and the pool must not change in between:
        // one more block would alter a confirmation count in the JSON.
        SCOPED_TRACE(stem);
        const HttpReply bin = Get(stem + ".bin");
        EXPECT_EQ(bin.status, 200);
        EXPECT_EQ(ContentType(bin), "application/octet-stream");
        EXPECT_EQ(bin.body, bytes);
        const HttpReply hex = Get(stem + ".hex");
        EXPECT_EQ(hex.status, 200);
        EXPECT_EQ(ContentType(hex), "text/plain");
        EXPECT_EQ(hex.body, HexEncode(bytes.begin(), bytes.end()) + "\n");
        const HttpReply js = Get(stem + ".json");
        EXPECT_EQ(js.status, 200);
        EXPECT_EQ(ContentType(js), "application/json");
        EXPECT_EQ(js.body, json.write() + "\n");
    }

    template <typename T>
    static std::string Bytes(const T& obj)
    {
        // What is written follows the static type of obj: a block passed as CBlockHeader gives its
        // header without the transactions, which the headers test relies on.
        CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
        ss << obj;
        return ss.str();
    }

    // Held by pointer so that TearDown can close its connections while the fixture object still
    // exists.
    std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>();
    uint16_t port = 0;
    bool fRunning = false;
};

const std::string UNKNOWN_FORMAT = "output format not found (available: .bin, .hex, .json)";

} // namespace

// Fixes the split at the last dot, which decides the error a caller sees. A known extension is cut
// off, and so is a bare final dot, but an unknown one such as ".xml" stays in the parameter. The
// lookups below then refuse it as part of a bad hash and not as a missing format.
TEST(RestFormats, TheExtensionPicksTheFormat)
{
    const struct {
        const char* text;
        const char* param;
        RESTResponseFormat rf;
    } cases[] = {
        {"abc.bin", "abc", RESTResponseFormat::BINARY},
        {"abc.hex", "abc", RESTResponseFormat::HEX},
        {"a.b.json", "a.b", RESTResponseFormat::JSON},
        {"abc", "abc", RESTResponseFormat::UNDEF},
        {"abc.", "abc", RESTResponseFormat::UNDEF},
        {"abc.JSON", "abc.JSON", RESTResponseFormat::UNDEF},
        {"abc.xml", "abc.xml", RESTResponseFormat::UNDEF},
        {"", "", RESTResponseFormat::UNDEF},
    };
    for (const auto& c : cases) {
        std::string param;
        EXPECT_EQ(ParseDataFormat(param, c.text), c.rf) << c.text;
        EXPECT_EQ(param, c.param) << c.text;
    }
    EXPECT_EQ(AvailableDataFormatsString(), ".bin, .hex, .json");

    uint256 hash;
    EXPECT_TRUE(ParseRESTHash(std::string(64, 'a'), hash));
    EXPECT_EQ(hash, uint256S(std::string(64, 'a')));
    // 62 and 66 digits are whole bytes but not 32 of them; 63 digits and a "g" have the right
    // length but are not hex.
    EXPECT_FALSE(ParseRESTHash(std::string(62, 'a'), hash));
    EXPECT_FALSE(ParseRESTHash(std::string(66, 'a'), hash));
    EXPECT_FALSE(ParseRESTHash(std::string(63, 'a') + "g", hash));
}

TEST_F(RestTest, TransactionsFromTheChainAndThePool)
{
    const CTransaction& coinbase = FixtureBlocks()[7].vtx[0];
    UniValue json(UniValue::VOBJ);
    {
        // The lock ends with this block, before a request goes out. A handler that needs cs_main
        // would otherwise wait for the test while the test waits for its reply.
        LOCK(cs_main);
        TxToJSON(coinbase, FixtureBlocks()[7].GetHash(), json);
    }
    // The tip is block 150 and the transaction's own block counts too: 150 - 7 + 1 = 144.
    EXPECT_EQ(json["confirmations"].get_int(), 144);
    ExpectForms("/rest/tx/" + coinbase.GetHash().GetHex(), Bytes(coinbase), json);

    // The output is 10000 below the input, and that difference is the fee.
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    Accept(spend);
    UniValue poolJson(UniValue::VOBJ);
    // The null block hash marks a transaction that is in no block yet.
    TxToJSON(CTransaction(spend), uint256(), poolJson);
    ExpectForms("/rest/tx/" + spend.GetHash().GetHex(), Bytes(CTransaction(spend)), poolJson);

    const std::string txid = coinbase.GetHash().GetHex();
    // A full 64-digit hash that names nothing: it passes the hash check and fails at the lookup,
    // hence 404 and not 400.
    const std::string unknown = uint256S("ab").GetHex();
    ExpectRefusal("/rest/tx/" + unknown + ".json", 404, unknown + " not found");
    ExpectRefusal("/rest/tx/" + txid, 404, UNKNOWN_FORMAT);
    ExpectRefusal("/rest/tx/" + txid + ".", 404, UNKNOWN_FORMAT);
    // The unknown extension is still attached to the hash, so the text no longer has 64 digits and
    // the answer is 400. The two queries above end in a valid hash and fail on the format alone.
    ExpectRefusal("/rest/tx/" + txid + ".xml", 400, "Invalid hash: " + txid + ".xml");
    ExpectRefusal("/rest/tx/" + txid + ".JSON", 400, "Invalid hash: " + txid + ".JSON");
    ExpectRefusal("/rest/tx/1234.json", 400, "Invalid hash: 1234");
}

TEST_F(RestTest, BlocksWithAndWithoutTransactionDetails)
{
    for (int nHeight : {50, 64}) {
        const CBlock& block = FixtureBlocks()[nHeight];
        UniValue full, hashes;
        {
            LOCK(cs_main);
            full = BlockToJSON(block, chainActive[nHeight], true);
            hashes = BlockToJSON(block, chainActive[nHeight], false);
        }
        ExpectForms("/rest/block/" + block.GetHash().GetHex(), Bytes(block), full);
        // notxdetails changes the JSON form alone; the binary and hex forms still carry the whole
        // block, so the same bytes are expected from both paths.
        ExpectForms("/rest/block/notxdetails/" + block.GetHash().GetHex(), Bytes(block), hashes);
    }
    // The merged-mined block's binary form carries its proof.
    EXPECT_GT(Get("/rest/block/" + FixtureBlocks()[50].GetHash().GetHex() + ".bin").body.size(),
              Get("/rest/block/" + FixtureBlocks()[49].GetHash().GetHex() + ".bin").body.size() + 80);

    const std::string unknown = uint256S("cd").GetHex();
    ExpectRefusal("/rest/block/" + unknown + ".bin", 404, unknown + " not found");
    ExpectRefusal("/rest/block/notxdetails/" + unknown + ".json", 404, unknown + " not found");
    ExpectRefusal("/rest/block/xyz.hex", 400, "Invalid hash: xyz");
    const std::string hash = FixtureBlocks()[3].GetHash().GetHex();
    ExpectRefusal("/rest/block/" + hash, 404, UNKNOWN_FORMAT);

    CBlockIndex* pindex = EntryOf(FixtureBlocks()[3].GetHash());
    {
        LOCK(cs_main);
        fHavePruned = true;
        // Clearing the bit leaves the block's bytes on disk, so setting it again at the end undoes
        // the pretended pruning.
        pindex->nStatus &= ~BLOCK_HAVE_DATA;
    }
    ExpectRefusal("/rest/block/" + hash + ".bin", 404, hash + " not available (pruned data)");
    // Taken after the last request, for the handler's sake. fHavePruned is global and has to be
    // put back, or later tests in the process would see a pruned node.
    LOCK(cs_main);
    pindex->nStatus |= BLOCK_HAVE_DATA;
    fHavePruned = false;
}

TEST_F(RestTest, HeadersAlongTheActiveChain)
{
    const std::string from140 = FixtureBlocks()[140].GetHash().GetHex();
    std::string bytes;
    UniValue json(UniValue::VARR);
    {
        LOCK(cs_main);
        for (int h = 133; h < 138; h++) {
            // The cast drops the transactions, leaving 80 bytes for a plain header and more for a
            // merged-mined one.
            bytes += Bytes(static_cast<const CBlockHeader&>(FixtureBlocks()[h]));
            json.push_back(BlockHeaderToJSON(chainActive[h]));
        }
    }
    // Five headers from 133, the merged-mined one at 135 with its proof.
    ExpectForms("/rest/headers/5/" + FixtureBlocks()[133].GetHash().GetHex(), bytes, json);
    // Five plain headers would be exactly 400 bytes; the excess shows that the proof at 135 is
    // really in the expected value.
    EXPECT_GT(bytes.size(), 5u * 80);

    // The count is read from its leading digits, so "5abc" asks for 5. It is an upper limit: from
    // block 140 to the tip at 150 there are 11 headers, and 2000 asked for still give 80 * 11 =
    // 880 bytes. An unknown start block gives an empty 200 answer, not a 404.
    const struct {
        std::string uri;
        size_t nHeaders;
    } counts[] = {
        {"/rest/headers/5abc/" + from140 + ".bin", 5},
        {"/rest/headers/+7/" + from140 + ".bin", 7},
        {"/rest/headers/2000/" + from140 + ".bin", 11},
        {"/rest/headers/3/" + FixtureBlocks()[150].GetHash().GetHex() + ".bin", 1},
        {"/rest/headers/3/" + uint256S("ef").GetHex() + ".bin", 0},
    };
    for (const auto& c : counts) {
        const HttpReply reply = Get(c.uri);
        EXPECT_EQ(reply.status, 200) << c.uri;
        EXPECT_EQ(reply.body.size(), 80 * c.nHeaders) << c.uri;
    }
    // Nothing found, in the other two forms.
    const std::string offChain = "/rest/headers/3/" + uint256S("ef").GetHex();
    EXPECT_EQ(Get(offChain + ".hex").body, "\n");
    EXPECT_EQ(Get(offChain + ".json").body, "[]\n");

    // Accepted counts run from 1 to 2000. The refusal repeats the text as it came in, so "x" is
    // reported as "x" and not as the number it was read as.
    ExpectRefusal("/rest/headers/0/" + from140 + ".bin", 400, "Header count out of range: 0");
    ExpectRefusal("/rest/headers/2001/" + from140 + ".bin", 400, "Header count out of range: 2001");
    ExpectRefusal("/rest/headers/x/" + from140 + ".bin", 400, "Header count out of range: x");
    ExpectRefusal("/rest/headers/99999999999/" + from140 + ".bin", 400, "Header count out of range: 99999999999");
    const std::string noCount = "No header count specified. Use /rest/headers/<count>/<hash>.<ext>.";
    // The path must hold exactly a count and a hash: one part or three parts give the same usage
    // text.
    ExpectRefusal("/rest/headers/" + from140 + ".bin", 400, noCount);
    ExpectRefusal("/rest/headers/1/2/" + from140 + ".bin", 400, noCount);
    ExpectRefusal("/rest/headers/1/abc.bin", 400, "Invalid hash: abc");
    ExpectRefusal("/rest/headers/1/" + from140, 404, UNKNOWN_FORMAT);
}

TEST_F(RestTest, AFailureWhileAnsweringIsAnsweredWithItsText)
{
    // A merged-mined header whose proof cannot be read back from its block cannot be written.
    CBlockIndex* pindex = EntryOf(FixtureBlocks()[50].GetHash());
    uint32_t nDataPos;
    {
        LOCK(cs_main);
        nDataPos = pindex->nDataPos;
        // One byte off is enough: the proof is read from the block on disk while the answer is
        // being built, and a read from the wrong place finds none.
        pindex->nDataPos = nDataPos + 1;
    }
    const HttpReply reply = Get("/rest/headers/1/" + FixtureBlocks()[50].GetHash().GetHex() + ".bin");
    EXPECT_EQ(reply.status, 500);
    EXPECT_THAT(reply.body, HasSubstr("AuxPoW block header without its auxpow data"));
    EXPECT_EQ(ContentType(reply), "text/plain");
    {
        LOCK(cs_main);
        // Put back before the same URI is asked again, so that the 200 below shows the earlier
        // failure left the server working.
        pindex->nDataPos = nDataPos;
    }
    // The server goes on serving.
    EXPECT_EQ(Get("/rest/headers/1/" + FixtureBlocks()[50].GetHash().GetHex() + ".bin").status, 200);
}

TEST_F(RestTest, TheJSONOnlyQueries)
{
    const HttpReply chaininfo = Get("/rest/chaininfo.json");
    EXPECT_EQ(chaininfo.status, 200);
    EXPECT_EQ(ContentType(chaininfo), "application/json");
    EXPECT_EQ(chaininfo.body, Call(getblockchaininfo).write() + "\n");
    // Text before the extension is not looked at.
    EXPECT_EQ(Get("/rest/chaininfo/anything.json").body, chaininfo.body);

    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    Accept(spend);
    EXPECT_EQ(Get("/rest/mempool/info.json").body, MempoolInfoToJSON().write() + "\n");
    const HttpReply contents = Get("/rest/mempool/contents.json");
    EXPECT_EQ(contents.body, MempoolToJSON(true).write() + "\n");
    // Comparing two empty pools would pass as well; finding the transaction's hash shows that the
    // listing has content.
    EXPECT_THAT(contents.body, HasSubstr(spend.GetHash().GetHex()));

    // These queries have their own refusal text, since JSON is their sole form: .bin and .hex are
    // turned down just like a missing extension.
    for (const char* uri : {"/rest/chaininfo", "/rest/chaininfo.bin", "/rest/mempool/info.hex", "/rest/mempool/contents"}) {
        ExpectRefusal(uri, 404, "output format not found (available: json)");
    }
}

TEST_F(RestTest, UnspentOutputsByURI)
{
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    Accept(spend);
    const uint256 tipHash = FixtureBlocks()[150].GetHash();
    const uint256 cb7 = FixtureBlocks()[7].vtx[0].GetHash();
    const uint256 cb9 = FixtureBlocks()[9].vtx[0].GetHash();

    // Found, missing, found.
    const std::string three = Outpoint(cb7, 0) + Outpoint(cb7, 1) + Outpoint(cb9, 0);
    const UtxoAnswer bin = ReadUtxoAnswer(Get("/rest/getutxos" + three + ".bin").body);
    EXPECT_EQ(bin.nHeight, 150);
    EXPECT_EQ(bin.hashTip, tipHash);
    // Bit i of the bitmap stands for outpoint i, lowest bit first: found, missing, found sets bits
    // 0 and 2, 1 + 4 = 5. The JSON form writes the same bits in request order, "101".
    EXPECT_EQ(bin.bitmap, std::vector<unsigned char>{0x05});
    // Missing outpoints leave no gap in outs, so outs[1] is the third outpoint asked for, the
    // coinbase of block 9.
    ASSERT_EQ(bin.outs.size(), 2u);
    EXPECT_EQ(bin.outs[0].nTxVer, 0u);
    EXPECT_EQ(bin.outs[0].nHeight, 7u);
    EXPECT_EQ(bin.outs[0].out, FixtureBlocks()[7].vtx[0].vout[0]);
    EXPECT_EQ(bin.outs[1].nHeight, 9u);

    const HttpReply hex = Get("/rest/getutxos" + three + ".hex");
    EXPECT_EQ(hex.body, HexEncode(Get("/rest/getutxos" + three + ".bin").body) + "\n");

    UniValue json;
    ASSERT_TRUE(json.read(Get("/rest/getutxos" + three + ".json").body));
    EXPECT_EQ(json.getKeys(), (std::vector<std::string>{"chainHeight", "chaintipHash", "bitmap", "utxos"}));
    EXPECT_EQ(json["chainHeight"].get_int(), 150);
    EXPECT_EQ(json["chaintipHash"].get_str(), tipHash.GetHex());
    EXPECT_EQ(json["bitmap"].get_str(), "101");
    ASSERT_EQ(json["utxos"].size(), 2u);
    const UniValue& utxo = json["utxos"][0];
    EXPECT_EQ(utxo.getKeys(), (std::vector<std::string>{"height", "value", "scriptPubKey"}));
    EXPECT_EQ(utxo["height"].get_int(), 7);
    EXPECT_EQ(utxo["value"].write(), "2.00000000");
    EXPECT_EQ(utxo["scriptPubKey"]["hex"].get_str(), HexEncode(signer.key.script));

    // The pool's output only with checkmempool, at the pool's height; the output it spends in
    // neither mode.
    const std::string poolPair = Outpoint(spend.GetHash(), 0) + Outpoint(FixtureBlocks()[1].vtx[0].GetHash(), 0);
    // The coinbase of block 1 is still unspent on the chain, yet it is reported missing even
    // without checkmempool, because a pool transaction spends it.
    EXPECT_EQ(ReadUtxoAnswer(Get("/rest/getutxos" + poolPair + ".bin").body).bitmap, std::vector<unsigned char>{0x00});
    const UtxoAnswer withPool = ReadUtxoAnswer(Get("/rest/getutxos/checkmempool" + poolPair + ".bin").body);
    EXPECT_EQ(withPool.bitmap, std::vector<unsigned char>{0x01});
    ASSERT_EQ(withPool.outs.size(), 1u);
    // This is 2^31 - 1, the largest signed 32-bit number, which no block of the chain has as its
    // height.
    EXPECT_EQ(withPool.outs[0].nHeight, 2147483647u);

    // Fifteen outpoints are answered, sixteen refused; nine take two bitmap bytes.
    std::string fifteen;
    // Outpoint 8 is the one that exists. Bits 0 to 7 fill the first byte with zeros, and outpoint
    // 8 becomes bit 0 of the second byte: {0x00, 0x01}.
    for (int i = 0; i < 15; i++) fifteen += Outpoint(cb7, i == 8 ? 0 : 1);
    const UtxoAnswer many = ReadUtxoAnswer(Get("/rest/getutxos" + fifteen + ".bin").body);
    EXPECT_EQ(many.bitmap, (std::vector<unsigned char>{0x00, 0x01}));
    ExpectRefusal("/rest/getutxos" + fifteen + Outpoint(cb7, 0) + ".bin", 500,
                  "Error: max outpoints exceeded (max: 15, tried: 16)");

    ExpectRefusal("/rest/getutxos/checkmempool.json", 500, "Error: empty request");
    ExpectRefusal("/rest/getutxos.json", 500, "Error: empty request");
    ExpectRefusal("/rest/getutxos.bin", 500, "Error: empty request");
    // Three ways to spoil an outpoint: no "-n" part, a hash that is not hex, and an index that is
    // not a number.
    ExpectRefusal("/rest/getutxos/" + cb7.GetHex() + ".json", 500, "Parse error");
    ExpectRefusal("/rest/getutxos/xyz-0.json", 500, "Parse error");
    ExpectRefusal("/rest/getutxos/" + cb7.GetHex() + "-a.json", 500, "Parse error");
    ExpectRefusal("/rest/getutxos" + Outpoint(cb7, 0), 404, UNKNOWN_FORMAT);
}

TEST_F(RestTest, UnspentOutputsByBody)
{
    const CMutableTransaction spend = Spend({FixtureCoinbase(1)}, {ToKey(FixtureCoinbaseValue(1) - 10000)});
    Accept(spend);
    const uint256 cb7 = FixtureBlocks()[7].vtx[0].GetHash();
    // Found, missing, and found in the pool alone: 0x05 with the pool checked, 0x01 without it.
    const std::vector<COutPoint> three{COutPoint(cb7, 0), COutPoint(cb7, 1), COutPoint(spend.GetHash(), 0)};
    const std::string byURI = Get("/rest/getutxos/checkmempool" + Outpoint(cb7, 0) + Outpoint(cb7, 1) +
                                  Outpoint(spend.GetHash(), 0) + ".bin")
                                  .body;
    const std::string request = UtxoRequest(true, three);

    const HttpReply bin = Post("/rest/getutxos.bin", request);
    EXPECT_EQ(bin.status, 200);
    EXPECT_EQ(bin.body, byURI);
    EXPECT_EQ(ReadUtxoAnswer(bin.body).bitmap, std::vector<unsigned char>{0x05});
    // Bytes after the outpoints are not looked at.
    EXPECT_EQ(Post("/rest/getutxos.bin", request + "trailing").body, byURI);
    const HttpReply hex = Post("/rest/getutxos.hex", HexEncode(request.begin(), request.end()));
    EXPECT_EQ(hex.body, HexEncode(byURI.begin(), byURI.end()) + "\n");
    // Without the check-mempool byte the pool's output is missing.
    EXPECT_EQ(ReadUtxoAnswer(Post("/rest/getutxos.bin", UtxoRequest(false, three)).body).bitmap,
              std::vector<unsigned char>{0x01});

    // A hex body that is not hex is refused, not read as far as it goes; a request of no outpoints
    // is answered for nothing.
    ExpectRefusal("/rest/getutxos.hex", 500, "Parse error: the request body is not hex", "not hex at all");
    // Flag 0 and count 0. A body that states a count of zero is answered with the tip and nothing
    // else, unlike a request without outpoints or body, which is refused as empty.
    const HttpReply noOutpoints = Post("/rest/getutxos.hex", "0000");
    EXPECT_EQ(noOutpoints.status, 200);
    // The newline that ends the reply is not a hex digit and adds no byte, so the end-of-stream
    // check in ReadUtxoAnswer still holds.
    const std::vector<unsigned char> raw = ParseHex(noOutpoints.body);
    const UtxoAnswer none = ReadUtxoAnswer(std::string(raw.begin(), raw.end()));
    EXPECT_EQ(none.nHeight, 150);
    EXPECT_TRUE(none.bitmap.empty());
    EXPECT_TRUE(none.outs.empty());

    const std::string combination = "Combination of URI scheme inputs and raw post data is not allowed";
    ExpectRefusal("/rest/getutxos" + Outpoint(cb7, 0) + ".bin", 500, combination, request);
    ExpectRefusal("/rest/getutxos" + Outpoint(cb7, 0) + ".hex", 500, combination, HexEncode(request.begin(), request.end()));
    // An outpoint is a 32-byte hash and a 4-byte index, so cutting 3 bytes leaves the last index
    // incomplete.
    ExpectRefusal("/rest/getutxos.bin", 500, "Parse error", request.substr(0, request.size() - 3));
    // The count claims far more outpoints than the body holds, and the reply must still be an
    // ordinary parse error. The explicit length 6 states how many bytes are sent.
    ExpectRefusal("/rest/getutxos.bin", 500, "Parse error", std::string("\x01\xfe\xff\xff\xff\xff", 6));
    // The same outpoint sixteen times: repeats count towards the limit of 15.
    std::vector<COutPoint> sixteen(16, COutPoint(cb7, 0));
    ExpectRefusal("/rest/getutxos.bin", 500, "Error: max outpoints exceeded (max: 15, tried: 16)",
                  UtxoRequest(false, sixteen));
    // The JSON form takes outpoints from the URI only.
    ExpectRefusal("/rest/getutxos.json", 500, "Error: empty request", request);
}

// Calls ChainRPCTest::SetUp and not RestTest::SetUp, which would end the warm-up that is under
// test. The inherited TearDown still stops the server.
class RestWarmupTest : public RestTest
{
protected:
    void SetUp() override
    {
        ChainRPCTest::SetUp();
        // The skip returns from SetUp before the server starts, and fRunning stays false for
        // TearDown.
        if (!RPCIsInWarmup(nullptr)) GTEST_SKIP() << "the warm-up of this process ended in an earlier test";
        StartServer();
    }
};

TEST_F(RestWarmupTest, EveryQueryWaitsForTheEndOfTheWarmup)
{
    SetRPCWarmupStatus("Loading block index...");
    const std::string hash = FixtureBlocks()[0].GetHash().GetHex();
    // The last URI names no outpoints and would normally get "Error: empty request"; the 503 shows
    // that the warm-up is checked first. The plain literals are wrapped in std::string because the
    // elements of the braced list must share one type.
    for (const std::string& uri : {"/rest/tx/" + hash + ".bin", "/rest/block/" + hash + ".json",
                                  "/rest/block/notxdetails/" + hash + ".hex", "/rest/headers/1/" + hash + ".bin",
                                  std::string("/rest/chaininfo.json"), std::string("/rest/mempool/info.json"),
                                  std::string("/rest/mempool/contents.json"), std::string("/rest/getutxos.bin")}) {
        ExpectRefusal(uri, 503, "Service temporarily unavailable: Loading block index...");
    }
}
