// Untrusted "peers.dat" and "banlist.dat" contents: the readers refuse what they cannot use and
// never crash; an address manager they fill keeps its invariants, and whatever either reader
// accepts is written back and read again to the same bytes.
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/addrman.h"
#include "net/ban_list_file.h"
#include "net/peers_file.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/log.h"

#include <boost/filesystem.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fs = boost::filesystem;

namespace {

struct FuzzDir {
    fs::path path;
    FuzzDir() : path(fs::temp_directory_path() / fs::unique_path("zorvane-fuzz-netfiles-%%%%-%%%%"))
    {
        fs::create_directories(path);
    }
    ~FuzzDir()
    {
        boost::system::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Dir()
{
    static const FuzzDir dir;
    return dir.path;
}

void WriteBytes(const fs::path& p, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(p.string().c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

void Check(bool condition)
{
    if (!condition) std::abort();
}

// The payload as the writer lays it out, after the start bytes (in memory: no disk flushes).
template <typename Fill>
CDataStream Written(Fill fill)
{
    CDataStream stream(SER_DISK, CLIENT_VERSION);
    stream << FLATDATA(Params().MessageStart());
    fill(stream);
    return stream;
}

void FuzzPeers(const fs::path& file)
{
    static const std::unique_ptr<CAddrMan> addrman = std::make_unique<CAddrMan>();
    static const std::unique_ptr<CAddrMan> again = std::make_unique<CAddrMan>();
    const bool fRead = CPeersFile(file).Read(*addrman);
    Check(addrman->CheckInvariants().empty());
    if (!fRead) return;
    // Exercise the filled tables a little, then round-trip them.
    addrman->Select();
    addrman->GetAddresses();
    Check(addrman->CheckInvariants().empty());

    CDataStream first = Written([](CDataStream& s) { s << *addrman; });
    const std::string firstBytes = first.str();
    Check(CPeersFile::Read(*again, first));
    Check(again->size() == addrman->size());
    Check(again->CheckInvariants().empty());
    Check(Written([](CDataStream& s) { s << *again; }).str() == firstBytes);
}

void FuzzBanList(const fs::path& file)
{
    BanMap banMap;
    if (!CBanListFile(file).Read(banMap)) return;
    CDataStream written(SER_DISK, CLIENT_VERSION);
    SerializeBanMap(written, banMap);
    BanMap again;
    written >> again;
    Check(again == banMap);
    Check(written.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        SelectParams("regtest");
        fPrintToDebugLog = false; // the log is never opened: keep nothing in memory
        return true;
    }();
    (void)init;
    if (size == 0) return 0;

    // The first byte chooses between the raw bytes and a well-formed container around them, which
    // carries the rest past the checksum and start-byte checks into the payload readers.
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (data[0] & 1) {
        const unsigned char* start = Params().MessageStart();
        std::vector<unsigned char> file(start, start + 4);
        file.insert(file.end(), bytes.begin(), bytes.end());
        const uint256 checksum = Hash(file.begin(), file.end());
        file.insert(file.end(), checksum.begin(), checksum.end());
        bytes.swap(file);
    }
    const fs::path input = Dir() / "input.dat";
    WriteBytes(input, bytes);
    if (data[0] & 2) {
        FuzzBanList(input);
    } else {
        FuzzPeers(input);
    }
    return 0;
}
