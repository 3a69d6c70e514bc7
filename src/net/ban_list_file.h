// "banlist.dat": the ban map in the network files' checksummed container.
#ifndef ZORVANE_NET_BAN_LIST_FILE_H
#define ZORVANE_NET_BAN_LIST_FILE_H

#include "net/ban_entry.h"
#include "serialize/streams.h"

#include <boost/filesystem/path.hpp>

// The payload: a compact-size count, then each subnet with its entry, in subnet order.
void SerializeBanMap(CDataStream& stream, const BanMap& banMap);

class CBanListFile
{
public:
    // "banlist.dat" in the network data directory (GetDataDirectory may throw its filesystem error).
    CBanListFile();
    explicit CBanListFile(const boost::filesystem::path& pathIn) : path(pathIn) {}

    // Writes the whole map under a temporary name and renames it into place; false (logged) on
    // failure, the old file then untouched.
    [[nodiscard]] bool Write(const BanMap& banMap) const;
    // False (logged) when the file is missing, unreadable, corrupt, of another network or
    // malformed. Once the checksum and start bytes passed, banMap is emptied and filled: on a later
    // failure it holds the rows read so far, which the caller must not use. Of two rows with the
    // same subnet the first wins.
    bool Read(BanMap& banMap) const;

    const boost::filesystem::path& GetPath() const { return path; }

private:
    boost::filesystem::path path;
};

#endif // ZORVANE_NET_BAN_LIST_FILE_H
