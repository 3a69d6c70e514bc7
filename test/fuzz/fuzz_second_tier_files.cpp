// Untrusted second-tier cache files ("mncache.dat", "mnpayments.dat", "governance.dat",
// "netfulfilled.dat") loaded into the node's own stores as start-up loads them, next to the
// listed masternode of fuzz_second_tier.h: the loader refuses what it cannot use and never
// crashes; whatever it accepts is checked as start-up checks it (the store's clean-up, governance's
// indexes, the first tip to every layer), dumped as at shutdown, read back (which must succeed)
// and dumped again to the very same bytes. The first input byte picks the file and whether the
// rest is the whole file or the content of a sound envelope (kind, network and checksum right),
// which carries it past the envelope's checks into the stores' readers.
#include "chainparams/chainparams.h"
#include "chainfixture/block_file.h"
#include "crypto/hash.h"
#include "governance/governance_cache_file.h"
#include "masternode/flat_file_cache.h"
#include "masternode/masternode_cache_files.h"
#include "net/connman.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "fuzz_second_tier.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using fuzz::Check;

struct CacheFile {
    CFlatFileCache file;
    std::string strMagicText;
    std::unique_ptr<CCacheContent> content;
};

CacheFile Pick(int nKind)
{
    switch (nKind) {
    case 0:
        return {MasternodeListCacheFile(), "magicMasternodeCache",
                std::make_unique<CMasternodeListCache>(masternodeRegistry)};
    case 1:
        return {MasternodePaymentsCacheFile(), "magicMasternodePaymentsCache",
                std::make_unique<CMasternodePaymentsCache>(masternodePayments)};
    case 2:
        return {GovernanceCacheFile(), "magicGovernanceCache", std::make_unique<CGovernanceCache>(governance)};
    default:
        return {FulfilledRequestCacheFile(), "magicFulfilledCache",
                std::make_unique<CFulfilledRequestCache>(fulfilledRequestMan)};
    }
}

// The envelope as the writer lays it out around the content.
std::vector<unsigned char> Envelope(const std::string& strMagicText, const uint8_t* data, size_t size)
{
    CDataStream stream(SER_DISK, CLIENT_VERSION);
    stream << strMagicText;
    stream << FLATDATA(Params().MessageStart());
    stream.write(reinterpret_cast<const char*>(data), size);
    const uint256 checksum = Hash(stream.begin(), stream.end());
    stream << checksum;
    return std::vector<unsigned char>(stream.begin(), stream.end());
}

struct FilesNode {
    fuzz::SecondTier tier;
    CConnman connman;
    const int64_t nBaseTime = GetTime();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FilesNode fuzz;
    if (size == 0) return 0;
    SetMockTime(fuzz.nBaseTime);
    fuzz.tier.Reset(MASTERNODE_SYNC_FINISHED, false, fuzz.connman);

    CacheFile cache = Pick(data[0] & 3);
    const std::vector<unsigned char> bytes =
        data[0] & 4 ? Envelope(cache.strMagicText, data + 1, size - 1) : std::vector<unsigned char>(data + 1, data + size);
    fuzz::WriteFile(cache.file.GetPath(), bytes.data(), bytes.size());
    if (!cache.file.Load(*cache.content)) return 0;
    // Start-up's steps after the loads: governance's indexes, then the first tip to every layer.
    governance.PrepareIndexesOnLoad();
    masternodeRegistry.Check();
    fuzz::NotifyActiveTip(fuzz.connman);

    Check(cache.file.Dump(*cache.content));
    const std::vector<unsigned char> first = chainfixture::ReadFileBytes(cache.file.GetPath().string());
    const std::unique_ptr<CCacheContent> again = cache.content->MakeFresh();
    Check(cache.file.Read(*again, true) == CACHE_READ_OK);
    Check(cache.file.Dump(*again));
    Check(chainfixture::ReadFileBytes(cache.file.GetPath().string()) == first);
    return 0;
}
