/*
 * Builds, writes and undoes the text of the two files that make a node a masternode. The text
 * functions (SetupOptionLines, WithSetupOptions, WithoutSetupOptions) touch no disk, while reading
 * and writing go through ReadConfigFileText, WriteConfigFileText and WriteWhole. SETUP_OPTIONS
 * ties both directions together: the lines are generated from it and recognised by it on removal.
 * Failures travel back as false with a message in strError.
 */
#include "masternode/masternode_setup_files.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "key/key.h"
#include "net/binary_file.h"
#include "net/endpoint.h"
#include "net/lookup.h"
#include "textforms/base58_secret.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/format.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

namespace fs = boost::filesystem;

namespace {

// A path that is already missing counts as success, since the removal then reports no error; this
// lets a removal be repeated.
bool RemoveFile(const fs::path& path, std::string& strError)
{
    boost::system::error_code ec;
    fs::remove(path, ec);
    if (!ec) return true;
    strError = FormatToString("Failed to remove %s: %s", path.string(), ec.message());
    return false;
}

bool Exists(const fs::path& path)
{
    boost::system::error_code ec;
    // Looks at the entry itself and not at a link's target, so a dangling link exists. A status
    // that cannot be determined also counts as existing, so the caller goes on to a read that can
    // fail instead of assuming an empty file.
    return fs::symlink_status(path, ec).type() != fs::file_not_found;
}

// The options the set-up writes, in the order of its lines.
const char* const SETUP_OPTIONS[] = {"masternode", "masternodeprivkey", "externalip", "masternodeaddr"};

// The name of the option a line of "zorvane.conf" sets, as the configuration reader takes it: the
// text before a "#" and then before the first "=", without the blanks around it; empty for a
// line that sets none (a comment, a blank line).
std::string OptionNameOf(const std::string& line)
{
    const std::string setting = line.substr(0, line.find('#'));
    const size_t nEquals = setting.find('=');
    if (nEquals == std::string::npos) return std::string();
    static const char* const BLANKS = " \t\r\n";
    const std::string name = setting.substr(0, nEquals);
    const size_t nFirst = name.find_first_not_of(BLANKS);
    if (nFirst == std::string::npos) return std::string();
    return name.substr(nFirst, name.find_last_not_of(BLANKS) - nFirst + 1);
}

// A line of "zorvane.conf" that the removal takes out.
bool IsSetupOption(const std::string& line)
{
    const std::string name = OptionNameOf(line);
    // The whole name must match, so an option that merely begins with "masternode" stays in the
    // file. The empty name of a comment or blank line matches no entry.
    return std::find(std::begin(SETUP_OPTIONS), std::end(SETUP_OPTIONS), name) != std::end(SETUP_OPTIONS);
}

bool WriteWhole(const fs::path& path, const std::string& strContent, std::string& strError)
{
    if (WriteOwnerOnlyFile(path, strContent)) return true;
    strError = FormatToString("Failed to write %s", path.string());
    return false;
}

} // namespace

std::string MakeMasternodeKeyText()
{
    CKey key;
    key.MakeNewKey(false);
    return CFerroxSecret(key).ToString();
}

std::vector<std::pair<std::string, std::string>> ListCollateralOutputs()
{
    std::vector<std::pair<std::string, std::string>> vecOutputs;
    LOCK2(cs_main, pwalletMain->cs_wallet);
    std::vector<COutput> vCoins;
    pwalletMain->AvailableCoins(vCoins, true, nullptr, false, ONLY_MASTERNODE_COLLATERAL, false);
    vecOutputs.reserve(vCoins.size());
    for (const COutput& out : vCoins) vecOutputs.emplace_back(out.tx->GetHash().ToString(), std::to_string(out.i));
    return vecOutputs;
}

std::string GetArgOrEmpty(const std::string& strName) { return GetArgString(strName, ""); }

bool ReadConfigFileText(std::string& strText, std::string& strError)
{
    strText.clear();
    const fs::path path = GetConfigFilePath();
    if (!Exists(path)) return true;
    const std::pair<bool, std::string> read = ReadBinaryFile(path);
    if (!read.first) {
        strError = FormatToString("Failed to read %s", path.string());
        return false;
    }
    strText = read.second;
    return true;
}

bool AppendConfigLine(const std::string& strLine, std::string& strError)
{
    std::string strText;
    // The write runs only after a complete read. The leading newline keeps the new line apart from
    // a last line that has no break of its own.
    return ReadConfigFileText(strText, strError) && WriteConfigFileText(strText + "\n" + strLine, strError);
}

bool SetupEndpointText(const std::string& strIP, std::string& strEndpoint, std::string& strError)
{
    CNetAddress address;
    // Without a colon only the dotted quad: the lookup also takes "1.2.3" (1.2.0.3) and onion names.
    in_addr ipv4{};
    // A text with a colon skips the dotted-quad test and is left to the lookup to judge.
    const bool fDottedQuad = strIP.find(':') != std::string::npos || inet_pton(AF_INET, strIP.c_str(), &ipv4) == 1;
    if (strIP.find('\0') != std::string::npos || !fDottedQuad || !LookupAddress(strIP, address, false)) {
        strError = FormatToString("Invalid IP address: %s", strIP);
        return false;
    }
    strEndpoint = CNetEndpoint(address, Params().GetDefaultPort()).ToString();
    return true;
}

std::vector<std::pair<std::string, std::string>> SetupOptionLines(const std::string& strKey,
                                                                  const std::string& strEndpoint)
{
    // Matched to SETUP_OPTIONS by index, so a change to the order or length of one array needs the
    // same change in the other. The endpoint serves both externalip and masternodeaddr.
    const std::string values[] = {"1", strKey, strEndpoint, strEndpoint};
    std::vector<std::pair<std::string, std::string>> lines;
    for (size_t i = 0; i < std::size(SETUP_OPTIONS); ++i) {
        lines.emplace_back(SETUP_OPTIONS[i], std::string(SETUP_OPTIONS[i]) + "=" + values[i]);
    }
    return lines;
}

// Walks the text line by line, each line carrying its own break. "a=1\nmasternode=1" keeps
// "a=1\n", drops the unterminated last line and then takes the kept break too, which leaves "a=1"
// as it was before the appending.
std::string WithoutSetupOptions(const std::string& strText)
{
    std::string strKept;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        const size_t nBreak = strText.find('\n', nStart);
        const size_t nEnd = nBreak == std::string::npos ? strText.size() : nBreak + 1;
        const std::string line = strText.substr(nStart, nEnd - nStart);
        if (!IsSetupOption(line)) {
            strKept += line;
        } else if (nBreak == std::string::npos && !strKept.empty() && strKept.back() == '\n') {
            // A last line without its own break takes the one before it.
            strKept.pop_back();
            // A Windows line ending is two characters, so its "\r" has to go along with the "\n".
            if (!strKept.empty() && strKept.back() == '\r') strKept.pop_back();
        }
        nStart = nEnd;
    }
    return strKept;
}

std::string WithSetupOptions(const std::string& strText, const std::string& strKey, const std::string& strEndpoint)
{
    std::string strResult = strText;
    for (const auto& line : SetupOptionLines(strKey, strEndpoint)) strResult += "\n" + line.second;
    return strResult;
}

bool WriteConfigFileText(const std::string& strText, std::string& strError)
{
    const fs::path path = GetConfigFilePath();
    // Undoes a set-up that created the file: its text starts with a newline, which the removal of
    // the last option line takes away, so nothing remains and the file goes too.
    if (strText.empty()) return RemoveFile(path, strError);
    return WriteWhole(path, strText, strError);
}

bool WriteMasternodeConf(const std::string& strAlias, const std::string& strEndpoint, const std::string& strKey,
                         const std::string& strTxHash, const std::string& strOutputIndex, std::string& strError)
{
    const std::string strContent = "\n" + strAlias + " " + strEndpoint + " " + strKey + " " + strTxHash + " " +
                                   strOutputIndex;
    return WriteWhole(GetMasternodeConfigFilePath(), strContent, strError);
}

bool HasMasternodeSetup()
{
    if (Exists(GetMasternodeConfigFilePath())) return true;
    std::string strText;
    std::string strError;
    // What cannot be read is left to the removal to report.
    if (!ReadConfigFileText(strText, strError)) return true;
    // The removal's own filter answers the question, so the two cannot disagree about what counts
    // as a set-up line.
    return WithoutSetupOptions(strText) != strText;
}

// The configuration is handled first: if that fails, "masternode.conf" is still untouched and the
// removal can be run again. A repeated run finds no option lines left and skips the rewrite.
bool DeleteMasternodeSetup(std::string& strError)
{
    std::string strText;
    if (!ReadConfigFileText(strText, strError)) return false;
    const std::string strKept = WithoutSetupOptions(strText);
    if (strKept != strText && !WriteConfigFileText(strKept, strError)) return false;
    return RemoveFile(GetMasternodeConfigFilePath(), strError);
}
