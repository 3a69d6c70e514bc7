// The per-network values a program needs before (or without) the full chain parameters: the
// default RPC port and the network's subdirectory of the data directory; and the choice of
// network from the command line.
#ifndef ZORVANE_UTIL_BASE_CHAIN_PARAMS_H
#define ZORVANE_UTIL_BASE_CHAIN_PARAMS_H

#include <string>

class CBaseChainParams
{
public:
    static const std::string MAIN;
    static const std::string TESTNET;
    static const std::string REGTEST;

    CBaseChainParams(int rpcPort, std::string dataDir) : nRPCPort(rpcPort), strDataDir(std::move(dataDir)) {}

    int RPCPort() const { return nRPCPort; }
    const std::string& DataDir() const { return strDataDir; }

private:
    int nRPCPort;
    std::string strDataDir;
};

// The selected network's record; asserts that one was selected.
const CBaseChainParams& BaseParams();
// The record of a network by name ("main", "test", "regtest"); throws std::runtime_error
// "BaseParams: Unknown chain <name>." for any other text.
const CBaseChainParams& BaseParams(const std::string& chain);
// Selects a network; an unknown name throws as above and keeps the previous selection.
void SelectBaseParams(const std::string& chain);
// Whether a network has been selected.
bool AreBaseParamsConfigured();
// "regtest", "test" or "main" from the -regtest and -testnet flags; both together throw
// std::runtime_error("Invalid combination of -regtest and -testnet.").
std::string ChainNameFromCommandLine();
// Appends the "Chain selection options:" group to the option help.
void AppendParamsHelpMessages(std::string& strUsage, bool debugHelp);

#endif // ZORVANE_UTIL_BASE_CHAIN_PARAMS_H
