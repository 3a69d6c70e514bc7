// The port a masternode may announce: on the main network only its default port, elsewhere any
// port but that one (so test masternodes cannot pose as main-network ones).
#ifndef ZORVANE_MASTERNODE_MASTERNODE_PORT_RULE_H
#define ZORVANE_MASTERNODE_MASTERNODE_PORT_RULE_H

#include <cstdint>
#include <string>

// The main network's default port. Needs no selected network.
int MainnetDefaultPort();
// The rule on the selected network.
bool IsMasternodePortAllowed(uint16_t nPort);
// The refusal of a port the rule does not allow, for the announcement of strService.
std::string MasternodePortError(uint16_t nPort, const std::string& strService);

#endif // ZORVANE_MASTERNODE_MASTERNODE_PORT_RULE_H
