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

#include <fstream>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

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
    return fs::symlink_status(path, ec).type() != fs::file_not_found;
}

// A line of "zorvane.conf" that the removal takes out.
bool IsMasternodeSetting(const std::string& line)
{
    return line.find("masternode") != std::string::npos || line.find("externalip") != std::string::npos;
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

bool AppendConfigLine(const std::string& strLine, std::string& strError)
{
    const fs::path path = GetConfigFilePath();
    std::string strContent;
    boost::system::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_not_found) {
        std::ifstream file(path.string());
        std::ostringstream text;
        text << file.rdbuf();
        if (!file.is_open() || file.bad()) {
            strError = FormatToString("Failed to read %s", path.string());
            return false;
        }
        strContent = text.str();
    }
    return WriteWhole(path, strContent + "\n" + strLine, strError);
}

bool SetupEndpointText(const std::string& strIP, std::string& strEndpoint, std::string& strError)
{
    CNetAddress address;
    // Without a colon only the dotted quad: the lookup also takes "1.2.3" (1.2.0.3) and onion names.
    in_addr ipv4{};
    const bool fDottedQuad = strIP.find(':') != std::string::npos || inet_pton(AF_INET, strIP.c_str(), &ipv4) == 1;
    if (strIP.find('\0') != std::string::npos || !fDottedQuad || !LookupAddress(strIP, address, false)) {
        strError = FormatToString("Invalid IP address: %s", strIP);
        return false;
    }
    strEndpoint = CNetEndpoint(address, Params().GetDefaultPort()).ToString();
    return true;
}

bool ConfigLinesWithoutMasternodeSettings(std::vector<std::string>& lines, std::string& strError)
{
    lines.clear();
    const fs::path path = GetConfigFilePath();
    if (!Exists(path)) return true;
    std::ifstream file(path.string());
    std::string line;
    while (file && std::getline(file, line)) {
        if (line.empty() || IsMasternodeSetting(line)) continue;
        lines.push_back(line);
    }
    if (!file.is_open() || file.bad()) {
        lines.clear();
        strError = FormatToString("Failed to read %s", path.string());
        return false;
    }
    return true;
}

void AddMasternodeSettings(std::vector<std::string>& lines, const std::string& strKey, const std::string& strEndpoint)
{
    lines.push_back("masternode=1");
    lines.push_back("masternodeprivkey=" + strKey);
    lines.push_back("externalip=" + strEndpoint);
    lines.push_back("masternodeaddr=" + strEndpoint);
}

bool RewriteConfigFile(const std::vector<std::string>& lines, std::string& strError)
{
    const fs::path path = GetConfigFilePath();
    if (lines.empty()) return RemoveFile(path, strError);
    std::string strContent;
    for (const std::string& line : lines) strContent += "\n" + line;
    return WriteWhole(path, strContent, strError);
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
    const fs::path path = GetConfigFilePath();
    if (!Exists(path)) return false;
    std::ifstream file(path.string());
    // What cannot be read is left to the removal to report.
    if (!file.is_open()) return true;
    for (std::string line; std::getline(file, line);) {
        if (IsMasternodeSetting(line)) return true;
    }
    return file.bad();
}

bool DeleteMasternodeSetup(std::string& strError)
{
    std::vector<std::string> lines;
    if (!ConfigLinesWithoutMasternodeSettings(lines, strError) || !RewriteConfigFile(lines, strError)) return false;
    return RemoveFile(GetMasternodeConfigFilePath(), strError);
}
