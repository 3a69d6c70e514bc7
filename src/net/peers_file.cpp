/*
 * Moves the address manager to and from its file. Loading first takes the checksummed container
 * into a stream, then decodes the manager from that stream. The two free functions add timing and
 * logging, and loading falls back to saving a cleared manager.
 */
#include "net/peers_file.h"

#include "net/addrman.h"
#include "net/checksummed_file.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/time.h"

CPeersFile::CPeersFile() : path(GetDataDirectory(true) / "peers.dat") {}

bool CPeersFile::Write(const CAddrMan& addrman) const
{
    return WriteChecksummedFile(path, [&addrman](CDataStream& stream) { stream << addrman; });
}

bool CPeersFile::Read(CAddrMan& addrman) const
{
    CDataStream data(NETWORK_FILE_STREAM_TYPE, NETWORK_FILE_STREAM_VERSION);
    if (!ReadChecksummedFile(path, data)) return false;
    return Read(addrman, data);
}

bool CPeersFile::Read(CAddrMan& addrman, CDataStream& data)
{
    // Decoding writes straight into the manager, so a failure midway could leave part of the
    // entries; the second callback clears them.
    return ReadNetworkPayload(
        data, [&addrman](CDataStream& stream) { stream >> addrman; }, [&addrman] { addrman.Clear(); });
}

void SaveAddresses(const CAddrMan& addrman)
{
    const int64_t nStart = GetTimeMilliseconds();
    // A failed write is logged by the writer, and the old file stays: the next flush tries again.
    static_cast<void>(CPeersFile().Write(addrman));
    LogPrint("net", "Flushed %d addresses to peers.dat  %dms\n", addrman.size(), GetTimeMilliseconds() - nStart);
}

bool LoadAddresses(CAddrMan& addrman)
{
    const int64_t nStart = GetTimeMilliseconds();
    if (CPeersFile().Read(addrman)) {
        LogPrintf("Loaded %i addresses from peers.dat  %dms\n", addrman.size(), GetTimeMilliseconds() - nStart);
        return true;
    }
    // A failure in the container step returns before the payload reader and its clearing callback
    // run, so the manager is cleared here for that case too.
    addrman.Clear();
    LogPrintf("Invalid or missing peers.dat; recreating\n");
    // Saves the manager just cleared; the result stays false even when this write succeeds.
    SaveAddresses(addrman);
    return false;
}
