/*
 * Ties the ban map's serialization to the checksummed file helpers, so that Write and Read agree
 * on the path and the payload.
 */
#include "net/ban_list_file.h"

#include "net/checksummed_file.h"
#include "util/datadir.h"

void SerializeBanMap(CDataStream& stream, const BanMap& banMap)
{
    stream << banMap;
}

CBanListFile::CBanListFile() : path(GetDataDirectory(true) / "banlist.dat") {}

bool CBanListFile::Write(const BanMap& banMap) const
{
    return WriteChecksummedFile(path, [&banMap](CDataStream& stream) { SerializeBanMap(stream, banMap); });
}

bool CBanListFile::Read(BanMap& banMap) const
{
    CDataStream data(NETWORK_FILE_STREAM_TYPE, NETWORK_FILE_STREAM_VERSION);
    // On failure here banMap is still as the caller passed it.
    if (!ReadChecksummedFile(path, data)) return false;
    return ReadNetworkPayload(data, [&banMap](CDataStream& stream) { stream >> banMap; });
}
