/*
 * Turns a command line into one of three jobs and the outcome into an exit status.
 * RunChainFixtureTool picks the command, SplitArguments parts its options from its positional
 * arguments, and the Run function checks them before it does its work. Errors travel as
 * exceptions: BadInput marks a mistake in what the caller gave and brings up the usage, while
 * other standard exceptions count as failures of the work. Results go to out only for nonce; make
 * reports its progress on err.
 */
#include "chainfixture/tool_commands.h"

#include "chainfixture/block_file.h"
#include "chainfixture/chain_builder.h"
#include "chainfixture/fixture_key.h"
#include "chainfixture/nonce_search.h"
#include "chainparams/chainparams.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/format.h"
#include "util/parse_numbers.h"
#include "util/strencodings.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace chainfixture {
namespace {

constexpr int MAX_THREADS = 256;

const char* const USAGE =
    "Usage:\n"
    "  zorvane-chainfixture make <key file> <directory> [--threads=N]\n"
    "  zorvane-chainfixture nonce <header hex> [--algo=sha256d|scrypt|x11] [--bits=<hex>] [--threads=N]\n"
    "  zorvane-chainfixture newkey <key file>\n";

// A wrong argument or input: reported with the usage, exit status 2.
struct BadInput : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Positional arguments keep their order; options are keyed by name without the dashes, their
// values still unparsed text.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

// allowed lists the option names of the one command being run, so make refuses --algo although
// nonce takes it. Options may stand before, between or after the positional arguments.
Arguments SplitArguments(const std::vector<std::string>& args, const std::vector<std::string>& allowed)
{
    Arguments result;
    for (const std::string& arg : args) {
        if (arg.rfind("--", 0) != 0) {
            result.positional.push_back(arg);
            continue;
        }
        const size_t eq = arg.find('=');
        // In "--threads=4" the '=' is at index 9, so the name is the 9 - 2 = 7 characters from
        // index 2.
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        bool fAllowed = false;
        for (const std::string& a : allowed) fAllowed = fAllowed || a == name;
        // An option without '=' is refused even when its name is known. "--threads=" passes with
        // an empty value, which is left to the parser of that option.
        if (!fAllowed || eq == std::string::npos) throw BadInput("unknown option " + arg);
        if (!result.options.emplace(name, arg.substr(eq + 1)).second) throw BadInput("option given twice: " + arg);
    }
    return result;
}

unsigned Threads(const Arguments& a)
{
    const auto it = a.options.find("threads");
    // hardware_concurrency may return 0 when the number is not known, hence the lower bound of 1.
    if (it == a.options.end()) return std::max(1u, std::thread::hardware_concurrency());
    int32_t n = 0;
    if (!ParseInt32(it->second, &n) || n < 1 || n > MAX_THREADS) {
        throw BadInput(FormatToString("--threads must be a number from 1 to %d", MAX_THREADS));
    }
    return static_cast<unsigned>(n);
}

CBaseBlockHeader ParseHeader(const std::string& hex)
{
    // The exact length makes the stream hold one whole header with nothing left over.
    if (hex.size() != 2 * CBaseBlockHeader::SIZE || !IsHexString(hex)) {
        throw BadInput("the header must be 80 bytes in hex (160 digits)");
    }
    CDataStream stream(ParseHex(hex), SER_NETWORK, PROTOCOL_VERSION);
    CBaseBlockHeader header;
    stream >> header;
    return header;
}

PowHash ParseAlgo(const std::string& name)
{
    for (PowHash hash : {PowHash::SHA256D, PowHash::SCRYPT, PowHash::X11}) {
        if (name == PowHashName(hash)) return hash;
    }
    throw BadInput("--algo must be sha256d, scrypt or x11");
}

uint32_t ParseBits(const std::string& hex)
{
    // An odd number of digits gets a leading zero for this check only, so "fffff" is accepted.
    // Eight digits are 32 bits, so the value fits the return type, and the empty string is ruled
    // out because stoul would throw on it.
    if (hex.empty() || hex.size() > 8 || !IsHexString(hex.size() % 2 ? "0" + hex : hex)) {
        throw BadInput("--bits must be up to 8 hex digits");
    }
    return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

int RunNonce(const Arguments& a, std::ostream& out, std::ostream& err)
{
    if (a.positional.size() != 1) throw BadInput("nonce takes one header");
    CBaseBlockHeader header = ParseHeader(a.positional[0]);
    const auto algo = a.options.find("algo");
    const auto bits = a.options.find("bits");
    const PowHash hash = algo == a.options.end() ? PowHashOfVersion(header.nVersion) : ParseAlgo(algo->second);
    // The option replaces only the target. The header keeps its own nBits, which is what gets
    // hashed and printed.
    const uint32_t nBits = bits == a.options.end() ? header.nBits : ParseBits(bits->second);
    std::optional<uint32_t> nonce;
    try {
        // A BadInput from Threads passes through this handler, since it is a runtime_error and not
        // an invalid_argument.
        nonce = FindNonce(header, hash, nBits, Threads(a));
    } catch (const std::invalid_argument&) {
        throw BadInput(FormatToString("bits %08x are not a valid target", nBits));
    }
    if (!nonce) {
        err << "no nonce from " << header.nNonce << " up meets the target\n";
        return EXIT_NO_NONCE;
    }
    header.nNonce = *nonce;
    CDataStream stream(SER_NETWORK, PROTOCOL_VERSION);
    stream << header;
    out << *nonce << " " << HexEncode(stream.begin(), stream.end()) << "\n";
    return 0;
}

// The arguments and the key file are checked before any mining, and both output files are written
// after the whole chain is built, so a failure while building writes neither.
int RunMake(const Arguments& a, std::ostream& err)
{
    if (a.positional.size() != 2) throw BadInput("make takes a key file and a directory");
    const unsigned nThreads = Threads(a);
    FixtureKey key;
    try {
        key = ReadFixtureKey(a.positional[0]);
    } catch (const std::runtime_error& e) {
        // Rethrown so that a bad key file ends with EXIT_BAD_INPUT; the same exception type thrown
        // by the chain builder ends with EXIT_FAILED.
        throw BadInput(e.what());
    }
    SearchingNonceSource nonces(nThreads);
    const std::vector<CBlock> blocks = BuildRegtestChain(key.script, nonces, [&err](const CBlock& block, int h) {
        // For a merged-mined block the nonce that was searched is the one in its parent header.
        // The flush shows each line while the next block is still being mined.
        err << FormatToString("height %d %s nonce %u\n", h, block.GetHash().GetHex(),
                              block.auxpow ? block.auxpow->parentHeader.nNonce : block.nNonce)
            << std::flush;
    });
    const std::string dir = a.positional[1];
    WriteFileBytes(dir + "/blk00000.dat", SerializeBlockFile(blocks, Params().MessageStart()));
    const std::string listing = FormatListing(ListChain(blocks, Params().GetConsensus()));
    WriteFileBytes(dir + "/blocks.txt", std::vector<unsigned char>(listing.begin(), listing.end()));
    return 0;
}

int RunNewKey(const Arguments& a)
{
    if (a.positional.size() != 1) throw BadInput("newkey takes a key file");
    CKey key;
    // true asks for a compressed key, the only kind MakeFixtureKey accepts.
    key.MakeNewKey(true);
    // The text is complete before the file is created, so a failure in making the key leaves no
    // empty file to block the next run.
    const std::string text = FormatFixtureKey(MakeFixtureKey(key));
    // "x": never replace a key file that may already be committed.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(a.positional[0].c_str(), "wx"), &std::fclose);
    if (!file) throw std::runtime_error("cannot create " + a.positional[0] + " (it may exist already)");
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        throw std::runtime_error("cannot write " + a.positional[0]);
    }
    return 0;
}

} // namespace

int RunChainFixtureTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // BadInput derives from std::runtime_error, so its handler must stand before the one for
    // std::exception; otherwise a wrong argument would return EXIT_FAILED without the usage.
    try {
        if (args.empty()) throw BadInput("no command");
        const std::string& command = args[0];
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (command == "nonce") return RunNonce(SplitArguments(rest, {"algo", "bits", "threads"}), out, err);
        if (command == "make") return RunMake(SplitArguments(rest, {"threads"}), err);
        if (command == "newkey") return RunNewKey(SplitArguments(rest, {}));
        throw BadInput("unknown command \"" + command + "\"");
    } catch (const BadInput& e) {
        err << "error: " << e.what() << "\n" << USAGE;
        return EXIT_BAD_INPUT;
    } catch (const std::exception& e) {
        err << "error: " << e.what() << "\n";
        return EXIT_FAILED;
    }
}

} // namespace chainfixture
