// Derives the genesis values of the three networks, so that anyone can re-check them.
//
// The genesis coinbase is shared by every network: its signature script carries a 41-byte text
// and its one output pays 50 coins to a fixed key. Only the header's time, bits and nonce differ.
// The text is the free variable: "texts" looks for the first text (by its 8-digit counter) for
// which the main header with its nonce 672176 and the regtest header with its nonce 961533 both
// meet their targets under scrypt. The test network then gets a nonce of its own by "nonce".
//
// The coinbase is serialized here byte by byte (version, one input spending the null outpoint,
// one output, lock time), so the tool depends only on scrypt and the 256-bit number code of the
// library. Its constants must stay equal to those of src/chainparams/chainparams.cpp; the chain
// parameter tests check the blocks that result.
//
// Build (after the project is built in ./build):  tools/genesis/build.sh
// Use:
//   genesis_search texts [threads]                      first text meeting main and regtest
//   genesis_search nonce COUNTER TIME BITS [threads]    first nonce meeting BITS for that text
//   genesis_search show COUNTER TIME NONCE BITS         hash, merkle root and proof of the block
// COUNTER selects the text (see GenesisText); BITS is hex ("1e0ffff0").
// Both searches return the smallest index that qualifies, whatever the number of threads.
//
// The values in use (counter 2948985, "Zorvane 06/May/2013 first light #02948985"):
//   genesis_search texts                                  -> counter 2948985
//   genesis_search nonce 2948985 1524863865 1e0ffff0      -> test nonce 1037059
//   merkle root (every network)  cde0612ab4e2cc64f16777bd68cfbbad36c3584229790da5d286e02a5580f011
//   main    time 1367867384 nonce 672176  bits 1e0ffff0
//           f96c2a1ba3e5e9d4c59eb69d0491940acdcd3d0179ec6c4f76c5d57e6f665318
//   test    time 1524863865 nonce 1037059 bits 1e0ffff0
//           052d8ccc220901f11568d4a2074d5895871b2534b259bc4ee84ab98ab76f1c9f
//   regtest time 1392796564 nonce 961533  bits 207fffff
//           4ee11e38f650b8095c564cca267d0d46d7d87d174fa4fae19350280c8a091ec0

#include "crypto/scrypt.h"
#include "serialize/arith_uint256.h"
#include "serialize/uint256.h"

#include <openssl/sha.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Uncompressed public key the genesis output pays to.
const char* const GENESIS_OUTPUT_KEY =
    "042e7ad70bea5659cb29ae77a560d16bfd745a7baaf2677e4fa767d7d5c57ed216"
    "e35ef5ec4d6316aa2b46cfd82bfb25ff2236fdca951f593be26281a022bc3ba5";
const char* const GENESIS_TEXT_PREFIX = "Zorvane 06/May/2013 first light #";
constexpr size_t GENESIS_TEXT_SIZE = 41;
constexpr int64_t GENESIS_REWARD = 5000000000;

struct NetworkHeader {
    const char* name;
    uint32_t time;
    uint32_t nonce;
    uint32_t bits;
};
constexpr NetworkHeader MAIN_HEADER{"main", 1367867384, 672176, 0x1e0ffff0};
constexpr NetworkHeader REGTEST_HEADER{"regtest", 1392796564, 961533, 0x207fffff};

std::string GenesisText(uint64_t counter)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08llu", static_cast<unsigned long long>(counter));
    std::string text = std::string(GENESIS_TEXT_PREFIX) + digits;
    if (text.size() != GENESIS_TEXT_SIZE) {
        std::fprintf(stderr, "genesis text must be %zu bytes, is %zu: %s\n", GENESIS_TEXT_SIZE, text.size(),
                     text.c_str());
        std::exit(1);
    }
    return text;
}

std::vector<unsigned char> ParseHex(const char* hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        char byte[3] = {hex[i], hex[i + 1], 0};
        out.push_back(static_cast<unsigned char>(std::strtoul(byte, nullptr, 16)));
    }
    return out;
}

void AppendLE(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint256 DoubleSha256(const unsigned char* data, size_t size)
{
    unsigned char first[32];
    SHA256(data, size, first);
    uint256 result;
    SHA256(first, sizeof(first), result.begin());
    return result;
}

// The transaction id of the genesis coinbase; with one transaction it is also the merkle root.
uint256 GenesisMerkleRoot(const std::string& text)
{
    static const std::vector<unsigned char> key = ParseHex(GENESIS_OUTPUT_KEY);
    std::vector<unsigned char> script_sig = {0x04, 0xff, 0xff, 0x00, 0x1d, 0x01, 0x04,
                                             static_cast<unsigned char>(text.size())};
    script_sig.insert(script_sig.end(), text.begin(), text.end());

    std::vector<unsigned char> tx;
    AppendLE(tx, 1, 4);                          // version
    tx.push_back(1);                             // one input
    tx.insert(tx.end(), 32, 0);                  // null outpoint: zero hash...
    AppendLE(tx, 0xffffffff, 4);                 // ...and index 0xffffffff
    tx.push_back(static_cast<unsigned char>(script_sig.size()));
    tx.insert(tx.end(), script_sig.begin(), script_sig.end());
    AppendLE(tx, 0xffffffff, 4);                 // sequence
    tx.push_back(1);                             // one output
    AppendLE(tx, static_cast<uint64_t>(GENESIS_REWARD), 8);
    tx.push_back(static_cast<unsigned char>(key.size() + 2));
    tx.push_back(static_cast<unsigned char>(key.size()));  // push of the key
    tx.insert(tx.end(), key.begin(), key.end());
    tx.push_back(0xac);                          // OP_CHECKSIG
    AppendLE(tx, 0, 4);                          // lock time
    return DoubleSha256(tx.data(), tx.size());
}

struct Header {
    unsigned char bytes[80];
};

Header GenesisHeader(const uint256& merkle, uint32_t time, uint32_t bits, uint32_t nonce)
{
    std::vector<unsigned char> h;
    AppendLE(h, 1, 4);  // version 1: scrypt proof of work, no merged mining
    h.insert(h.end(), 32, 0);
    h.insert(h.end(), merkle.begin(), merkle.end());
    AppendLE(h, time, 4);
    AppendLE(h, bits, 4);
    AppendLE(h, nonce, 4);
    Header out;
    std::memcpy(out.bytes, h.data(), sizeof(out.bytes));
    return out;
}

bool MeetsBits(const Header& header, uint32_t bits, void* scratchpad)
{
    arith_uint256 target;
    target.SetCompact(bits);
    uint256 pow;
    ScryptHashWithScratchpad(header.bytes, pow.begin(), scratchpad);
    return UintToArith256(pow) <= target;
}

// The smallest index in [0, limit) for which test holds, or limit when none does. Workers take
// chunks in increasing order and stop taking chunks above the best index found so far.
uint64_t FindFirst(uint64_t limit, unsigned threads, const std::function<bool(uint64_t, void*)>& test)
{
    constexpr uint64_t CHUNK = 64;
    std::atomic<uint64_t> next_chunk{0};
    std::atomic<uint64_t> best{limit};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; t++) {
        workers.emplace_back([&] {
            std::vector<unsigned char> scratchpad(SCRYPT_SCRATCHPAD_SIZE);
            for (;;) {
                const uint64_t start = next_chunk.fetch_add(1) * CHUNK;
                if (start >= limit || start >= best.load()) return;
                for (uint64_t i = start; i < start + CHUNK && i < limit && i < best.load(); i++) {
                    if (!test(i, scratchpad.data())) continue;
                    uint64_t seen = best.load();
                    while (i < seen && !best.compare_exchange_weak(seen, i)) {
                    }
                    break;
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    return best.load();
}

void Show(uint64_t counter, uint32_t time, uint32_t nonce, uint32_t bits)
{
    const std::string text = GenesisText(counter);
    const uint256 merkle = GenesisMerkleRoot(text);
    const Header header = GenesisHeader(merkle, time, bits, nonce);
    std::vector<unsigned char> scratchpad(SCRYPT_SCRATCHPAD_SIZE);
    std::printf("text        \"%s\"\n", text.c_str());
    std::printf("time %u nonce %u bits 0x%08x\n", time, nonce, bits);
    std::printf("merkle root %s\n", merkle.GetHex().c_str());
    std::printf("block hash  %s\n", DoubleSha256(header.bytes, sizeof(header.bytes)).GetHex().c_str());
    std::printf("scrypt      %s\n", ScryptPowHash(header.bytes).GetHex().c_str());
    std::printf("meets bits  %s\n", MeetsBits(header, bits, scratchpad.data()) ? "yes" : "no");
}

unsigned ThreadsArg(int argc, char** argv, int index)
{
    if (argc > index) return static_cast<unsigned>(std::strtoul(argv[index], nullptr, 10));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: genesis_search texts [threads]\n"
                 "       genesis_search nonce COUNTER TIME BITS [threads]\n"
                 "       genesis_search show COUNTER TIME NONCE BITS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    if (mode == "texts") {
        const uint64_t limit = 100000000;  // every 8-digit counter
        const uint64_t found = FindFirst(limit, ThreadsArg(argc, argv, 2), [](uint64_t counter, void* pad) {
            const uint256 merkle = GenesisMerkleRoot(GenesisText(counter));
            for (const NetworkHeader& net : {MAIN_HEADER, REGTEST_HEADER}) {
                if (!MeetsBits(GenesisHeader(merkle, net.time, net.bits, net.nonce), net.bits, pad)) return false;
            }
            return true;
        });
        if (found == limit) return std::fprintf(stderr, "no text found\n"), 1;
        std::printf("counter %llu\n", static_cast<unsigned long long>(found));
        for (const NetworkHeader& net : {MAIN_HEADER, REGTEST_HEADER}) {
            std::printf("-- %s\n", net.name);
            Show(found, net.time, net.nonce, net.bits);
        }
        return 0;
    }
    if (mode == "nonce" && argc >= 5) {
        const uint64_t counter = std::strtoull(argv[2], nullptr, 10);
        const uint32_t time = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const uint32_t bits = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 16));
        const uint256 merkle = GenesisMerkleRoot(GenesisText(counter));
        const uint64_t limit = uint64_t{1} << 32;
        const uint64_t found = FindFirst(limit, ThreadsArg(argc, argv, 5), [&](uint64_t nonce, void* pad) {
            return MeetsBits(GenesisHeader(merkle, time, bits, static_cast<uint32_t>(nonce)), bits, pad);
        });
        if (found == limit) return std::fprintf(stderr, "no nonce found\n"), 1;
        Show(counter, time, static_cast<uint32_t>(found), bits);
        return 0;
    }
    if (mode == "show" && argc >= 6) {
        Show(std::strtoull(argv[2], nullptr, 10), static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
             static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)),
             static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 16)));
        return 0;
    }
    return Usage();
}
