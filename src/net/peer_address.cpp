/*
 * Gives an address its defaults; Init runs before the services are stored because it would clear
 * them.
 */
#include "net/peer_address.h"

CPeerAddress::CPeerAddress()
{
    Init();
}

CPeerAddress::CPeerAddress(const CNetEndpoint& endpoint, uint64_t nServicesIn) : CNetEndpoint(endpoint)
{
    Init();
    nServices = nServicesIn;
}

void CPeerAddress::Init()
{
    nServices = NODE_NONE;
    nTime = PEER_ADDRESS_TIME_INIT;
}
