// "peers.dat": the address manager in the network files' checksummed container.
#ifndef ZORVANE_NET_PEERS_FILE_H
#define ZORVANE_NET_PEERS_FILE_H

#include "serialize/streams.h"

#include <boost/filesystem/path.hpp>

class CAddrMan;

class CPeersFile
{
public:
    // "peers.dat" in the network data directory (GetDataDirectory may throw its filesystem error).
    CPeersFile();
    explicit CPeersFile(const boost::filesystem::path& pathIn) : path(pathIn) {}

    // Writes the manager (under its lock) under a temporary name and renames it into place; false
    // (logged) on failure, the old file then untouched.
    [[nodiscard]] bool Write(const CAddrMan& addrman) const;
    // False (logged) when the file is missing, unreadable, corrupt, of another network or
    // malformed; a malformed payload leaves the manager cleared.
    bool Read(CAddrMan& addrman) const;
    // The stream reader: the start bytes, then the manager; clears the manager when reading throws.
    static bool Read(CAddrMan& addrman, CDataStream& data);

    const boost::filesystem::path& GetPath() const { return path; }

private:
    boost::filesystem::path path;
};

// Writes "peers.dat", whatever the result, and logs the flush in category "net".
void SaveAddresses(const CAddrMan& addrman);
// Start-up: reads "peers.dat" into the manager. When it is missing or invalid, clears the manager,
// logs so and writes a new file at once; false then.
bool LoadAddresses(CAddrMan& addrman);

#endif // ZORVANE_NET_PEERS_FILE_H
