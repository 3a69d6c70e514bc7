/*
 * Decides whether a port suits the selected network and words the refusal, both measured against
 * the main network's default port.
 */
#include "masternode/masternode_port_rule.h"

#include "chainparams/chainparams.h"
#include "util/format.h"

int MainnetDefaultPort()
{
    return Params("main").GetDefaultPort();
}

bool IsMasternodePortAllowed(uint16_t nPort)
{
    const bool fMainnet = Params().NetworkIDString() == "main";
    // Two truths must agree: on mainnet a matching port passes (true == true), elsewhere a match
    // fails (false == true).
    return fMainnet == (nPort == MainnetDefaultPort());
}

std::string MasternodePortError(uint16_t nPort, const std::string& strService)
{
    if (Params().NetworkIDString() == "main") {
        return FormatToString("Invalid port %u for masternode %s, only %d is supported on mainnet.", nPort, strService,
                              MainnetDefaultPort());
    }
    return FormatToString("Invalid port %u for masternode %s, %d is the only supported on mainnet.", nPort, strService,
                          MainnetDefaultPort());
}
