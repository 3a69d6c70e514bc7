/*
 * Reads the masternode lines of the configuration file into a process-wide list, checking each
 * line's token count, host and port before storing it. Read opens the file and hands the stream to
 * ReadLines, which reports the first bad line through strError. Keys, hashes and indexes are kept
 * as plain text here and are first judged when an announcement is created from them.
 */
#include "masternode/masternode_config.h"

#include "chainparams/chainparams.h"
#include "masternode/masternode_port_rule.h"
#include "net/lookup.h"
#include "util/datadir.h"
#include "util/translation.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

CMasternodeConfFile masternodeConfFile;

namespace {

// "Line: N" and the line in double quotes, as every error text ends its first part.
std::string LineQuote(int nLine, const std::string& line)
{
    return TranslateFormat("Line: %d", nLine) + "\n\"" + line + "\"";
}

std::string PortError(uint16_t nPort, int nLine, const std::string& line)
{
    const std::string strHead = TranslateText("Invalid port detected in masternode.conf") + "\n";
    if (Params().NetworkIDString() == "main") {
        return strHead + TranslateFormat("Port: %d", nPort) + "\n" + LineQuote(nLine, line) + "\n" +
               TranslateFormat("(must be %d for mainnet)", MainnetDefaultPort());
    }
    // Off the main network the one refused port is the mainnet default, so the text names it once
    // and needs no separate port line.
    return strHead + LineQuote(nLine, line) + "\n" +
           TranslateFormat("(%d could be used only on mainnet)", MainnetDefaultPort());
}

// A failure to write the sample is of no consequence: it only helps the user.
void AppendSampleHeader()
{
    boost::filesystem::path pathSample("masternode.sample.conf");
    if (!pathSample.is_absolute()) pathSample = GetDataDirectory(true) / pathSample;
    // Append mode creates the file if it is missing and keeps what it already holds, so repeated
    // starts without a configuration file add the header again.
    FILE* file = std::fopen(pathSample.string().c_str(), "a");
    if (file == nullptr) return;
    const std::string strHeader = MasternodeConfSampleHeader();
    std::fwrite(strHeader.data(), 1, strHeader.size(), file);
    std::fclose(file);
}

} // namespace

std::string MasternodeConfSampleHeader()
{
    // Each of the three lines starts with "#", so ReadLines skips them all if the sample is used
    // as the configuration.
    return "# Masternode config file\n"
           "# Format: alias IP:port masternodeprivkey collateral_output_txid collateral_output_index\n"
           "# Example: mn1 127.0.0.2:19999 "
           "92nVqRwTz5kPbEaFj7hNcXs3dLqUyWg8tMrZe6oKp4iBnHxDfJw"
           " 2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c 0\n";
}

bool CMasternodeConfFile::Read(std::string& strError)
{
    std::ifstream in(GetMasternodeConfigFilePath().string());
    // Nothing has been read yet, so this tests the opening alone. An empty file passes and simply
    // yields no entries, without a sample being written.
    if (!in.good()) {
        AppendSampleHeader();
        return true;
    }
    return ReadLines(in, strError);
}

bool CMasternodeConfFile::ReadLines(std::istream& in, std::string& strError)
{
    int nLine = 0;
    for (std::string line; std::getline(in, line);) {
        nLine++;
        if (line.empty()) continue;

        std::istringstream tokens(line);
        std::string first;
        // A line of blanks only has no first token, so it is not skipped here and fails the
        // five-field read below.
        if (tokens >> first && first[0] == '#') continue;

        // A second stream over the same line, because the test above has already consumed the
        // first token.
        std::istringstream fields(line);
        CMasternodeConfEntry entry;
        if (!(fields >> entry.alias >> entry.address >> entry.privateKey >> entry.txHash >> entry.outputIndex)) {
            strError = TranslateText("Could not parse masternode.conf") + "\n" + LineQuote(nLine, line);
            return false;
        }

        // Zero stands for "no port" in the test below, so an address that supplies none is
        // refused.
        uint16_t nPort = 0;
        std::string strHost;
        SplitHostAndPort(entry.address, nPort, strHost);
        if (nPort == 0 || strHost.empty()) {
            strError = TranslateText("Failed to parse host:port string") + "\n" + LineQuote(nLine, line);
            return false;
        }
        if (!IsMasternodePortAllowed(nPort)) {
            strError = PortError(nPort, nLine, line);
            return false;
        }
        // Reached only after every check has passed. The entry is local to this pass of the loop,
        // so its texts can be moved out.
        entries.push_back(std::move(entry));
    }
    return true;
}

// Appends the texts as given, without the host and port checks of ReadLines and without looking
// for duplicates.
void CMasternodeConfFile::AddEntry(const std::string& alias, const std::string& address, const std::string& privateKey,
                                   const std::string& txHash, const std::string& outputIndex)
{
    entries.push_back(CMasternodeConfEntry{alias, address, privateKey, txHash, outputIndex});
}
