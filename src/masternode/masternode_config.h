// "masternode.conf": the masternodes this wallet controls, one line each with an alias, the
// masternode's "IP:port", its masternode private key and the collateral output (transaction
// hash, output index). Read once at start-up; entries are only appended, in file order.
//
// Syntax: lines split on line feeds and numbered from 1 (empty and comment lines count). An
// empty line, or one whose first token begins with "#", is skipped; any other line needs five
// whitespace-separated tokens (more are ignored). The address must carry a host and a port, and
// the port must be the main network's default port on the main network and any other port on
// the test networks.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_CONFIG_H
#define ZORVANE_MASTERNODE_MASTERNODE_CONFIG_H

#include <istream>
#include <string>
#include <vector>

// One masternode line, its texts kept exactly as read.
struct CMasternodeConfEntry {
    std::string alias;
    std::string address;
    std::string privateKey;
    std::string txHash;
    std::string outputIndex;
};

// Not thread-safe: filled during start-up before any other thread reads it.
class CMasternodeConfFile
{
public:
    // Reads "-mnconf" (default "masternode.conf" in the network data directory) and appends one
    // entry per masternode line. A file that cannot be opened is no error: the sample header is
    // appended to "masternode.sample.conf" in the network data directory instead (once per call)
    // and the list stays as it is. False with strError set at the first bad line; the entries of
    // earlier lines stay. Requires a selected network.
    bool Read(std::string& strError);
    // The same rules over an open stream (the file's lines).
    bool ReadLines(std::istream& in, std::string& strError);

    void AddEntry(const std::string& alias, const std::string& address, const std::string& privateKey,
                  const std::string& txHash, const std::string& outputIndex);
    const std::vector<CMasternodeConfEntry>& GetEntries() const { return entries; }

private:
    std::vector<CMasternodeConfEntry> entries;
};

// The three comment lines written to "masternode.sample.conf".
std::string MasternodeConfSampleHeader();

// The process's list, empty until start-up reads the file.
extern CMasternodeConfFile masternodeConfFile;

#endif // ZORVANE_MASTERNODE_MASTERNODE_CONFIG_H
