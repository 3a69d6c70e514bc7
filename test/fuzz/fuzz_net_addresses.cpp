// Untrusted address texts (options, RPC arguments) and address records from peers. Parsing never
// crashes; what parses prints to a text that parses back to the same value, and what deserializes
// serializes back to the bytes it came from.
#include "fuzz_read_check.h"
#include "net/inventory.h"
#include "net/lookup.h"
#include "net/message_header.h"
#include "net/peer_address.h"
#include "net/subnet.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>
#include <vector>

namespace {

void CheckTexts(const std::string& text)
{
    uint16_t port = 1;
    std::string host;
    SplitHostAndPort(text, port, host);
    if (port == 0 || host.size() > text.size()) std::abort();

    CNetSubnet subnet;
    if (ParseSubnet(text, subnet)) {
        CNetSubnet again;
        if (!ParseSubnet(subnet.ToString(), again) || !(again == subnet)) std::abort();
    }
    // Numeric only: a fuzzer must not drive the system resolver.
    CNetEndpoint endpoint;
    if (LookupEndpoint(text, endpoint, 1, false)) {
        CNetEndpoint again;
        if (!LookupEndpoint(endpoint.ToString(), again, 1, false) || !(again == endpoint)) std::abort();
        (void)endpoint.GetGroup();
        (void)endpoint.GetReachabilityFrom(&endpoint);
    }
    (void)ParseNetworkName(text);
}

struct Header : CMessageHeader {
    Header() : CMessageHeader(START) {}
    static constexpr unsigned char START[4] = {0, 0, 0, 0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckTexts(std::string(reinterpret_cast<const char*>(data), size));

    ReadAndCheck<std::vector<CPeerAddress>>(data, size);
    ReadAndCheck<std::vector<CPeerAddress>>(data, size, true, SER_NETWORK, CADDR_TIME_VERSION - 1);
    ReadAndCheck<std::vector<CInv>>(data, size);
    // Any non-zero validity byte reads as valid and is written back as 1.
    ReadAndCheck<CNetSubnet>(data, size, size > 32 && data[32] <= 1, SER_DISK, CLIENT_VERSION);
    ReadAndCheck<Header>(data, size, true, SER_NETWORK, INIT_PROTO_VERSION);
    try {
        CDataStream ds(data, data + size, SER_NETWORK, PROTOCOL_VERSION);
        std::vector<CInv> inventory;
        ds >> inventory;
        for (const CInv& inv : inventory) (void)inv.ToString();
    } catch (const std::ios_base::failure&) {
    }
    return 0;
}
